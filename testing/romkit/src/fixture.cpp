#include "romkit/fixture.hpp"

#include "romkit/battle.hpp"
#include "romkit/battle_graphics.hpp"
#include "romkit/font.hpp"
#include "romkit/formation.hpp"
#include "romkit/party.hpp"
#include "romkit/party_rules.hpp"
#include "romkit/pictures.hpp"
#include "romkit/sound.hpp"
#include "romkit/text.hpp"
#include "romkit/world.hpp"

namespace romkit {

void build_fixture(RomBuilder& builder) {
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
  add_formation_fixture(builder);
  add_truncated_script(builder);  // last: the image ends inside its last instruction
}

std::vector<std::uint8_t> make_fixture_rom(Revision revision) {
  RomBuilder builder(revision);
  build_fixture(builder);
  return std::move(builder).take();
}

}  // namespace romkit
