#pragma once

// Every failure a running game can meet while it boots, steps or draws. Each wrapper shows the
// wrapped error's own text; only `Text` adds a prefix.

#include <string>
#include <variant>

#include "base/format.hpp"
#include "extraction/assets.hpp"
#include "extraction/maps.hpp"
#include "extraction/scenes.hpp"
#include "extraction/sprites.hpp"
#include "extraction/tellan_text.hpp"
#include "formats/m4a.hpp"
#include "formats/save.hpp"
#include "formats/text.hpp"
#include "game-core/text/script.hpp"
#include "game-core/text/translation_error.hpp"

namespace game {

// A graphics lookup of the field.
struct FieldError {
  using Kind = std::variant<extraction::MapError, extraction::SceneError, extraction::SpriteError>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> FieldError(Case c) : kind(std::move(c)) {}

  Kind kind;
  friend bool operator==(const FieldError&, const FieldError&) = default;
};
std::string to_string(const FieldError& e);
std::string debug_string(const FieldError& e);

// A failure of the character and machine guides.
struct GuideError {
  using Kind = std::variant<ScriptError, extraction::AssetError, extraction::SpriteError, extraction::TableError>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> GuideError(Case c) : kind(std::move(c)) {}

  // The text error under a table's decode failure, else nothing.
  const formats::TextError* cause() const;

  Kind kind;
  friend bool operator==(const GuideError&, const GuideError&) = default;
};
std::string to_string(const GuideError& e);
std::string debug_string(const GuideError& e);

struct GameError {
  struct Boot {
    extraction::AssetError error;
    friend bool operator==(const Boot&, const Boot&) = default;
  };
  struct Sound {
    formats::M4aError error;
    friend bool operator==(const Sound&, const Sound&) = default;
  };
  struct Script {
    ScriptError error;
    friend bool operator==(const Script&, const Script&) = default;
  };
  struct Sprite {
    extraction::SpriteError error;
    friend bool operator==(const Sprite&, const Sprite&) = default;
  };
  struct SaveData {
    formats::SaveDataError error;
    friend bool operator==(const SaveData&, const SaveData&) = default;
  };
  struct Field {
    FieldError error;
    friend bool operator==(const Field&, const Field&) = default;
  };
  struct Translation {
    TranslationError error;
    friend bool operator==(const Translation&, const Translation&) = default;
  };
  // The text of a table error met while loading the text assets.
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Guide {
    GuideError error;
    friend bool operator==(const Guide&, const Guide&) = default;
  };
  using Kind = std::variant<Boot, Sound, Script, Sprite, SaveData, Field, Translation, Text, Guide>;

  template <typename Case>
  requires std::constructible_from<Kind, Case> GameError(Case c) : kind(std::move(c)) {}

  // The error underneath the shown text: only a guide's table decode failure has one.
  const formats::TextError* cause() const;
  // Where a cartridge reader met the failure ("cannot read the title tiles at 0x3b9428"), when it
  // says: the context in front of the text in an error chain.
  std::string where() const;

  Kind kind;
  friend bool operator==(const GameError&, const GameError&) = default;
};
std::string to_string(const GameError& e);
// The case name, then the wrapped value's debug form: Text("no dialogue table").
std::string debug_string(const GameError& e);

}  // namespace game

BASE_FORMAT_WITH_TO_STRING(game::FieldError);
BASE_FORMAT_WITH_TO_STRING(game::GuideError);
BASE_FORMAT_WITH_TO_STRING(game::GameError);
