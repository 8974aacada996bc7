// The facility's build screen on the fixture cartridge: the refusals, a build with a material unit
// whose parts go back to stock, a build that cannot be made, the kind list's pages and the storage
// filled by a build.

#include <gtest/gtest.h>

#include "extraction/tellan_party.hpp"
#include "extraction/tellan_party_members.hpp"
#include "extraction/tellan_party_units.hpp"
#include "facility_run.hpp"

namespace game {
namespace {

namespace pb = platform::buttons;
using testing::facility_party;
using testing::FacilityRun;
using testing::kPartStock;
using testing::kWrecked;
using testing::marker;
using testing::unit_of;

constexpr std::uint8_t kBuild = 17;
constexpr std::size_t kUnitCount = 13060;
constexpr std::size_t kCores = 13068;

// Fixture kinds: 12 costs 500 and needs nothing; 40 costs 2,000, core 7 and a unit of kind 12; 41
// names an empty material list; 45 costs 100 and core 9.
constexpr std::uint8_t kPlain = 12;
constexpr std::uint8_t kWithMaterial = 40;
constexpr std::uint8_t kNoMaterialKind = 41;
constexpr std::uint8_t kNeedsCore9 = 45;

constexpr MenuState build(std::uint64_t step) { return {kBuild, step}; }

// The build screen opened on the kind list.
void open_kinds(FacilityRun& run) {
  ASSERT_NO_FATAL_FAILURE(run.open());
  ASSERT_NO_FATAL_FAILURE(run.choose(1));
  ASSERT_EQ(run.menu.state, build(0));
}

TEST(FacilityBuild, RefusalsNameEveryMissingRequirementAndChangeNothing) {
  const struct {
    const char* name;
    std::uint8_t kind;
    std::uint32_t money;
    std::vector<std::size_t> said, not_said;
  } cases[] = {
      {"too little money", kPlain, 499, {282}, {281, 283, 284, 285}},
      {"too little money and no core", kNeedsCore9, 50, {281, 285}, {282, 283, 284}},
      {"no material unit", kNoMaterialKind, 5000, {284}, {281, 282, 283, 285}},
      {"no material unit and no core", kWithMaterial, 5000, {283, 285}, {281, 282, 284}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto work = std::move(facility_party().xolth(c.kind, 1)).take();
    FacilityRun run(work, c.money);
    ASSERT_NO_FATAL_FAILURE(open_kinds(run));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, build(1));
    run.played(0);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_TRUE(run.played(kSongRefused));
    ASSERT_EQ(run.menu.state, build(3));
    for (const std::size_t n : c.said) EXPECT_TRUE(run.says(n)) << n;
    for (const std::size_t n : c.not_said) EXPECT_FALSE(run.says(n)) << n;
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, build(0));
    EXPECT_EQ(run.menu.work, work);
    EXPECT_EQ(run.menu.status.money, c.money);
    EXPECT_EQ(run.menu.built_count, 0u);
  }
}

// Kind 40 researched with two cores 7; units 4 (kind 12, parts 4 and 6 in slots 0 and 1) and 5
// (kind 12, piloted by character 1 or owned by it, per `flags`).
romkit::GameStateBuilder material_party(std::uint16_t flags = 0x02) {
  auto state = facility_party();
  state.xolth(kWithMaterial, 1).core(7, 2);
  romkit::UnitSpec material = unit_of(kPlain, 300);
  material.slot_flags = {1, 2, 0, 0, 0, 0};
  material.parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  state.unit(4, material).unit(5, unit_of(kPlain, 300)).character(1, flags, 5).unit_count(6);
  return state;
}

TEST(FacilityBuild, BuildingWithAMaterialUnitReturnsItsPartsFirst) {
  auto state = material_party();
  state.part_stock(4, 8).part_stock(6, 9);
  const auto work = std::move(state).take();
  FacilityRun run(work, 5000);
  ASSERT_NO_FATAL_FAILURE(open_kinds(run));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(4));
  EXPECT_EQ(run.menu.shop->materials, (std::vector<std::uint8_t>{4, 5}));
  // Start shows the unit's status; B returns to the material list.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::start));
  ASSERT_EQ(run.menu.state, (MenuState{20, 0}));
  EXPECT_EQ(run.menu.shop->status_unit, 4u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_EQ(run.menu.state, build(4));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(7));
  EXPECT_TRUE(run.says(276));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{21, 0}));
  EXPECT_TRUE(run.says(279));
  // The stock of part 6 is full: asked about (index 1); part 4's stock of 8 takes it back silently.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{22, 1 << 8}));
  EXPECT_EQ(run.menu.work, work);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(8));
  EXPECT_TRUE(run.says(277));

  EXPECT_EQ(run.menu.status.money, 3000u);
  EXPECT_EQ(run.menu.built_count, 1u);
  const auto& after = run.menu.work;
  EXPECT_EQ(after[kCores + 7], 1u);
  EXPECT_EQ(after[kPartStock + 4], 9u);
  EXPECT_EQ(after[kPartStock + 6], 9u);
  EXPECT_EQ(after[kUnitCount], 6u);  // one given up, one made
  const auto made = extraction::read_unit(after, 4);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->kind, kWithMaterial);
  EXPECT_EQ(made->max_hp, 600);
  // Every other byte is as before, apart from the material unit's record that the new unit took.
  std::vector<std::uint8_t> expected = work;
  extraction::unequip_slot_parts(expected, 4);
  ASSERT_TRUE(extraction::build_vorak(run.rom, expected, kWithMaterial, true, 4).success);
  EXPECT_EQ(after, expected);

  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, build(0));
}

TEST(FacilityBuild, APilotedWreckedOrPlacedMaterialUnitIsGivenUpWhole) {
  // Unit 5 (kind 12) as material: piloted by character 1 (asked about first), wrecked and free, or
  // piloted by character 1 standing in formation slot 2.
  const struct {
    const char* name;
    std::uint16_t unit_flags, character_flags;
    bool placed;
  } cases[] = {
      {"piloted", 0, 0x02, false},
      {"wrecked", kWrecked, 0, false},
      {"in the formation", 0, 0x12, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = material_party(c.character_flags);
    state.unit(5, unit_of(kPlain, 300, c.unit_flags));
    if (c.character_flags == 0) state.character(1, 0x02, 1);
    if (c.placed) state.formation(2, 5, 1);
    const auto work = std::move(state).take();
    FacilityRun run(work, 5000);
    ASSERT_NO_FATAL_FAILURE(open_kinds(run));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    if (c.character_flags != 0) {
      ASSERT_EQ(run.menu.state, build(5));
      EXPECT_TRUE(run.says(296));
      ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    }
    ASSERT_EQ(run.menu.state, build(7));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, build(8));
    EXPECT_EQ(run.menu.status.money, 3000u);
    std::vector<std::uint8_t> expected = work;
    ASSERT_TRUE(extraction::build_vorak(run.rom, expected, kWithMaterial, true, 5).success);
    EXPECT_EQ(run.menu.work, expected);
    EXPECT_EQ(extraction::read_unit(run.menu.work, 5).value_or(extraction::UnitSummary{}).kind, kWithMaterial);
    EXPECT_FALSE(extraction::character_of_unit(run.menu.work, 5));
  }
}

TEST(FacilityBuild, AKindWithoutMaterialIsBuiltOnTheAnswerYes) {
  const auto work = std::move(facility_party().xolth(kPlain, 1)).take();
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    FacilityRun run(work, 700);
    ASSERT_NO_FATAL_FAILURE(open_kinds(run));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, build(7));
    if (!yes) {
      ASSERT_NO_FATAL_FAILURE(run.press(pb::down, 4));
    }
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, build(8));
    EXPECT_TRUE(run.says(yes ? 277 : 278));
    EXPECT_EQ(run.menu.status.money, yes ? 200u : 700u);
    EXPECT_EQ(run.menu.work[kUnitCount], yes ? 5u : 4u);
    if (yes) {
      const auto made = extraction::read_unit(run.menu.work, 4);
      ASSERT_TRUE(made);
      EXPECT_EQ(made->kind, kPlain);
    } else {
      EXPECT_EQ(run.menu.work, work);
    }
  }
}

TEST(FacilityBuild, TheCostIsPaidToTheLastCoinAndTheLastCore) {
  // Kind 12 costs 500 and needs no core; kind 45 costs 100 and core 9.
  const struct {
    const char* name;
    std::uint8_t kind;
    std::uint32_t money, left;
    std::uint8_t core9, core9_left;
  } cases[] = {
      {"exactly the money", kPlain, 500, 0, 0, 0},
      {"money at the limit", kPlain, 9'999'999, 9'999'499, 0, 0},
      {"the one core left", kNeedsCore9, 100, 0, 1, 0},
      {"a full core stock", kNeedsCore9, 101, 1, 255, 254},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto work = std::move(facility_party().xolth(c.kind, 255).core(9, c.core9)).take();
    FacilityRun run(work, c.money);
    ASSERT_NO_FATAL_FAILURE(open_kinds(run));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, build(7));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, build(8));
    EXPECT_EQ(run.menu.status.money, c.left);
    EXPECT_EQ(run.menu.built_count, 1u);
    EXPECT_EQ(run.menu.work[kCores + 9], c.core9_left);
    std::vector<std::uint8_t> expected = work;
    const auto made = extraction::build_vorak(run.rom, expected, c.kind, false, 0);
    ASSERT_TRUE(made.success);
    EXPECT_EQ(made.unit, 4u);
    EXPECT_EQ(expected[kUnitCount], 5u);
    EXPECT_EQ(run.menu.work, expected);
  }
}

TEST(FacilityBuild, ABuildThatFailsAfterThePartsQuestionKeepsThePartsFitted) {
  // The only unit of kind 12 is unit 160, past the ordinary records, carrying parts 4 and 6; every
  // ordinary record is in use (the count byte says one fewer), so giving up unit 160 makes no room
  // for the new unit and the build fails after its parts were to go back.
  auto state = facility_party().xolth(kWithMaterial, 1).core(7, 1).part_stock(4, 3).part_stock(6, 8);
  for (std::uint8_t u = 4; u < 153; ++u) state.unit(u, unit_of(romkit::kPreviewKind, 500));
  romkit::UnitSpec material = unit_of(kPlain, 300);
  material.slot_flags = {1, 2, 0, 0, 0, 0};
  material.parts = {4, 6, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  state.unit(160, material).unit_count(152);
  const auto work = std::move(state).take();

  FacilityRun run(work, 5000);
  ASSERT_NO_FATAL_FAILURE(open_kinds(run));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(4));
  ASSERT_EQ(run.menu.shop->materials, (std::vector<std::uint8_t>{160}));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(7));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, (MenuState{21, 0}));
  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_TRUE(run.played(kSongRefused));
  EXPECT_EQ(run.menu.state, build(0));
  EXPECT_EQ(run.menu.work, work);  // parts still fitted, stocks 3 and 8, core 7 and unit 160 kept
  EXPECT_EQ(run.menu.status.money, 5000u);
  EXPECT_EQ(run.menu.built_count, 0u);
}

TEST(FacilityBuild, OwnUnitNoticeAndABuildWithoutRoomChangeNothing) {
  // Character 1 owns unit 5: a notice, and the material list again.
  {
    const auto work = std::move(material_party(0x0A)).take();
    FacilityRun run(work, 5000);
    ASSERT_NO_FATAL_FAILURE(open_kinds(run));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
    run.played(0);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_TRUE(run.played(kSongRefused));
    ASSERT_EQ(run.menu.state, build(6));
    EXPECT_TRUE(run.says(291));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_EQ(run.menu.state, build(4));
    EXPECT_EQ(run.menu.work, work);
    EXPECT_EQ(run.menu.status.money, 5000u);
  }
  // Every unit record in use although the count says otherwise: the new unit finds no place after
  // the core was taken, so the build is refused whole.
  {
    auto state = facility_party().xolth(kNeedsCore9, 1).core(9, 1);
    for (std::uint8_t u = 4; u < 173; ++u) state.unit(u, unit_of(romkit::kPreviewKind, 500));
    const auto work = std::move(state).take();
    FacilityRun run(work, 500);
    ASSERT_NO_FATAL_FAILURE(open_kinds(run));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    ASSERT_EQ(run.menu.state, build(7));
    run.played(0);
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
    EXPECT_TRUE(run.played(kSongRefused));
    EXPECT_EQ(run.menu.state, build(0));
    EXPECT_EQ(run.menu.work, work);
    EXPECT_EQ(run.menu.status.money, 500u);
    EXPECT_EQ(run.menu.built_count, 0u);
  }
}

TEST(FacilityBuild, KindListPagesAndLoadoutPages) {
  auto state = facility_party();
  for (const std::size_t kind : {1u, 2u, 12u, 15u, 40u, 41u}) state.xolth(kind, 1);
  FacilityRun run(std::move(state).take(), 0);
  ASSERT_NO_FATAL_FAILURE(open_kinds(run));
  EXPECT_EQ(run.menu.shop->kinds, (std::vector<std::uint8_t>{1, 2, 12, 15, 40, 41}));
  // L on the first page and R on the last change nothing and play nothing.
  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::l));
  EXPECT_FALSE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->kind_page, 0u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_TRUE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->kind_page, 1u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_FALSE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->kind_page, 1u);
  // A cursor move keeps the page and shows the other kind's requirements.
  const std::u32string names = run.text(3);
  const std::u32string details = run.text(2);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  EXPECT_EQ(run.text(3), names);
  EXPECT_NE(run.text(2), details);
  EXPECT_EQ(run.menu.shop->kind_cursor, 1u);
  EXPECT_EQ(run.menu.shop->kinds_view.drawn_page, 1u);
  EXPECT_EQ(run.menu.shop->kinds_view.details_shown, 5u);
  // The summary of kind 41, then its six default loadout pages and back to the summary.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(1));
  EXPECT_EQ(run.menu.vorak_shown, 1u);
  EXPECT_EQ(run.menu.vorak_kind, kNoMaterialKind);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::start));
  for (std::uint64_t page = 0; page < 6; ++page) {
    ASSERT_EQ(run.menu.state, (MenuState{kBuild, page << 8 | 2})) << page;
    ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  }
  EXPECT_EQ(run.menu.state, build(1));
  // B leaves the summary for the kind list, B there for the main list.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_EQ(run.menu.state, build(0));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  EXPECT_EQ(run.menu.state, MenuState::shop(0));
}

TEST(FacilityBuild, MaterialListPages) {
  // Seven units of kind 12 (4 to 10) for kind 40: a page of six and a page of one.
  auto state = facility_party().xolth(kWithMaterial, 1).core(7, 1);
  for (std::uint8_t u = 4; u < 11; ++u) {
    romkit::UnitSpec unit = unit_of(kPlain, 300);
    unit.max_hp = 300 + u;
    state.unit(u, unit);
  }
  FacilityRun run(std::move(state.unit_count(11)).take(), 5000);
  ASSERT_NO_FATAL_FAILURE(open_kinds(run));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(4));
  ASSERT_EQ(run.menu.shop->materials.size(), 7u);
  run.played(0);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::l));
  EXPECT_FALSE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->material_page, 0u);
  // A cursor move replaces the unit's details, not the list.
  const std::u32string names = run.text(3);
  const std::u32string details = run.text(1);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::down));
  EXPECT_EQ(run.text(3), names);
  EXPECT_NE(run.text(1), details);
  EXPECT_EQ(run.menu.shop->material_view.details_shown, 1u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_TRUE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->material_page, 1u);
  EXPECT_EQ(run.menu.shop->material_cursor, 0u);  // the last page holds one unit
  ASSERT_NO_FATAL_FAILURE(run.press(pb::r));
  EXPECT_FALSE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->material_page, 1u);
  // Start on the page's last (only) unit shows unit 10; B comes back to that page.
  ASSERT_NO_FATAL_FAILURE(run.press(pb::start));
  ASSERT_EQ(run.menu.state, (MenuState{20, 0}));
  EXPECT_EQ(run.menu.shop->status_unit, 10u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::b));
  ASSERT_EQ(run.menu.state, build(4));
  EXPECT_EQ(run.menu.shop->material_page, 1u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::l));
  EXPECT_TRUE(run.played(kSongChange));
  EXPECT_EQ(run.menu.shop->material_page, 0u);
}

TEST(FacilityBuild, AnswersOutOfRangeChangeNothing) {
  // Kinds 12 and 40 researched, the material list of kind 40 open; every step handed codes that
  // name no key and rows past every list.
  const auto work = std::move(material_party().xolth(kPlain, 1)).take();
  for (std::uint64_t step = 0; step < 10; ++step) {
    for (const auto& [code, row] : {std::pair<std::uint16_t, std::uint16_t>{3, 0xFFFF},
                                    {8, 0},
                                    {0xFFFF, 0xFFFF},
                                    {1, 0xFFFF},
                                    {32, 0xFFFF},
                                    {64, 0xFFFF}}) {
      SCOPED_TRACE(::testing::Message() << "step " << step << " code " << code << " row " << row);
      FacilityRun run(work, 5000);
      ASSERT_NO_FATAL_FAILURE(open_kinds(run));
      run.menu.shop->kind_cursor = 1;
      run.menu.shop->materials = {4, 5};
      run.menu.state = build(step);
      ASSERT_TRUE(run.menu.shop_menu(run.rom, code, row, run.windows));
      EXPECT_TRUE(run.menu.state.is_shop());
      EXPECT_LT(run.menu.shop->kind_cursor, 2u);
      EXPECT_LT(run.menu.shop->material_cursor, 2u);
      EXPECT_EQ(run.menu.work, work);
      EXPECT_EQ(run.menu.status.money, 5000u);
      EXPECT_EQ(run.menu.built_count, 0u);
    }
  }
}

TEST(FacilityBuild, TheSummaryShowsSignedStatWords) {
  // Kind 3's base HP is -1 and its first stat word 0x8000: each shows a minus sign.
  FacilityRun run(std::move(facility_party().xolth(3, 1)).take(), 0);
  ASSERT_NO_FATAL_FAILURE(open_kinds(run));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(1));
  EXPECT_NE(run.text(1).find(marker(83) + U"\uFF0D\uFF12\uFF17\uFF16\uFF18"), std::u32string::npos)
      << run.text(1).size();
  EXPECT_NE(run.text(1).find(marker(81) + U"\uFF0D\u3000\u3000\u3000\uFF11"), std::u32string::npos);
}

TEST(FacilityBuild, TheBuildThatFillsTheStorageLeavesForTheMainList) {
  auto state = facility_party().xolth(kPlain, 1);
  for (std::uint8_t u = 4; u < 152; ++u) state.unit(u, unit_of(romkit::kPreviewKind, 500));
  state.unit_count(152);
  FacilityRun run(std::move(state).take(), 1000);
  ASSERT_NO_FATAL_FAILURE(open_kinds(run));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(8));
  EXPECT_EQ(run.menu.work[kUnitCount], 153u);
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  ASSERT_EQ(run.menu.state, build(9));
  EXPECT_TRUE(run.says(261));
  ASSERT_NO_FATAL_FAILURE(run.press(pb::a));
  EXPECT_EQ(run.menu.state, MenuState::shop(0));
}

}  // namespace
}  // namespace game
