// The named codes against the vocabulary table: a name that the table knows must
// stand for the table's code, every term of the table must have its name, and the
// codes named beside the vocabulary must not be ones it names under another word.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "tessela/codes.h"
#include "tessela/vocabulary.h"

namespace tessela {
namespace {

std::string Text(TypeID c) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((c >> shift) & 0xFF);
  return "'" + s + "'";
}

const vocabulary::Term* FindByTermName(std::string_view name) {
  for (const vocabulary::Term& t : vocabulary::Table())
    if (t.termName == name) return &t;
  return nullptr;
}

std::string_view KindOf(std::string_view name) {
  for (std::string_view kind : {"event", "class", "key", "enum", "type", "unit", "form"})
    if (name.substr(0, kind.size()) == kind) return kind;
  return {};
}

TEST(NamedCodes, EveryVocabularyNameStandsForTheTablesCode) {
  for (const code::Named& named : code::kVocabularyNames) {
    const vocabulary::Term* term = FindByTermName(named.name);
    if (term == nullptr) {
      ADD_FAILURE() << named.name << " is not a terminology name of the vocabulary";
      continue;
    }
    EXPECT_EQ(Text(named.code), Text(term->code)) << named.name;
  }
}

TEST(NamedCodes, EveryTermOfTheVocabularyHasItsName) {
  std::set<std::string_view> names;
  for (const code::Named& named : code::kVocabularyNames)
    EXPECT_TRUE(names.insert(named.name).second) << named.name << " is named twice";
  // The dialog options share the table but are small numbers, not codes.
  for (const vocabulary::Term& t : vocabulary::Table())
    if (!KindOf(t.termName).empty())
      EXPECT_TRUE(names.count(t.termName)) << t.termName << " (" << Text(t.code) << ") has no name";
}

TEST(NamedCodes, OwnCodesAreNotTheVocabularysUnderAnotherName) {
  std::set<std::string_view> names;
  for (const code::Named& named : code::kOwnNames) {
    EXPECT_TRUE(names.insert(named.name).second) << named.name << " is named twice";
    EXPECT_EQ(FindByTermName(named.name), nullptr) << named.name << " belongs with the vocabulary's names";
    const std::string_view kind = KindOf(named.name);
    ASSERT_FALSE(kind.empty()) << named.name << " does not start with its kind";
    const std::string_view known = vocabulary::TermNameOf(named.code, kind);
    EXPECT_TRUE(known.empty()) << named.name << " " << Text(named.code) << " is the vocabulary's " << known;
  }
}

}  // namespace
}  // namespace tessela
