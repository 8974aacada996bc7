/*
 * Builds the complete test ROM by writing the header and then calling each area's fixture builder
 * on one RomBuilder. A second helper rewrites the title script room of a finished image. Fixtures
 * that use add append after the builder's free mark, so the call order sets where each appended
 * block lands and which one is last in the image.
 */
#include "romkit/fixture.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "romkit/attack_scenes.hpp"
#include "romkit/battle.hpp"
#include "romkit/battle_graphics.hpp"
#include "romkit/font.hpp"
#include "romkit/formation.hpp"
#include "romkit/menu_trade.hpp"
#include "romkit/party.hpp"
#include "romkit/party_rules.hpp"
#include "romkit/pictures.hpp"
#include "romkit/route.hpp"
#include "romkit/sound.hpp"
#include "romkit/text.hpp"
#include "romkit/world.hpp"

namespace romkit {

void build_fixture(RomBuilder& builder) {
  // version and complement are left unset, so write_header fills in the builder's revision and the
  // computed complement.
  builder.write_header(HeaderFields{
      .title = kFixtureTitle,
      .game_code = kFixtureGameCode,
      .maker_code = kFixtureMakerCode,
  });
  add_pictures_fixture(builder);
  add_text_fixture(builder);
  add_sound_fixture(builder);
  add_party_fixture(builder);
  add_party_rules_fixture(builder);
  add_font_fixture(builder);
  add_world_fixture(builder);
  add_battle_fixture(builder);
  add_battle_graphics_fixture(builder);
  add_attack_scenes_fixture(builder);
  add_formation_fixture(builder);
  add_preview_fixture(builder);
  route::add_route_fixture(builder);
  add_truncated_script(builder);  // last: the image ends inside its last instruction
}

std::vector<std::uint8_t> make_fixture_rom(Revision revision) {
  RomBuilder builder(revision);
  build_fixture(builder);
  // take is called on an rvalue, which hands the image out of the builder, so the builder is not
  // used again.
  return std::move(builder).take();
}

// The room is zero-filled before the copy, so a shorter script leaves zeros after it. A version
// byte of zero selects the revision-0 place. An image too short to hold that byte is treated as
// revision 1. Oversized scripts and images without the room abort. The image is taken by value and
// returned with the change.
std::vector<std::uint8_t> with_title_script(std::vector<std::uint8_t> image, std::span<const std::uint8_t> script) {
  constexpr std::size_t kVersionByte = 0xBC;
  if (script.size() > kTitleScriptRoom) {
    std::fprintf(stderr, "romkit: a title script of %zu bytes does not fit its room\n", script.size());
    std::abort();
  }
  const std::size_t at = image.size() > kVersionByte && image[kVersionByte] == 0 ? revision0_offset(kTitleScriptOffset)
                                                                                 : kTitleScriptOffset;
  if (at + kTitleScriptRoom > image.size()) {
    std::fprintf(stderr, "romkit: the image has no title script room\n");
    std::abort();
  }
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), kTitleScriptRoom, std::uint8_t{0});
  std::copy(script.begin(), script.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
  return image;
}

}  // namespace romkit
