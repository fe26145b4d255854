/*
 * Tests the parameter classes and the option set through their public behaviour. KxBoolParameter
 * keeps a typed value list and a text list side by side for settings and defaults; a setting hides
 * the defaults until it is cleared, and text setters fill only the text list until Sync converts
 * it. Restrictions are checked by Validate and IsLegal, the base KxParameter matches patterns, and
 * the binary form writes and reads only the typed lists. KxOptions copies are checked for deep
 * ownership. Every iterator a Get* call returns is heap-allocated and is consumed and freed by
 * Drain.
 */
#include "system/parameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "system/error_handler.h"
#include "test_support.h"

namespace {

using KxSystem::KxBoolParameter;
using KxSystem::KxIterBase;
using KxSystem::KxOptions;
using KxSystem::KxParameter;
using KxSystem::KxTextRange;

// Walks the iterator to its end, copying each Current value, then deletes it, so each iterator
// passed here must be a fresh one the caller owns and must not be touched afterwards.
template <class T>
std::vector<T> Drain(KxIterBase<const T>* it) {
  std::vector<T> out;
  for (; it->IsValid(); it->Next()) out.push_back(it->Current());
  delete it;
  return out;
}

// One-line wrappers so that assertions compare whole lists rather than stepping through iterators.
std::vector<bool> Settings(const KxBoolParameter& p) { return Drain(p.GetSettings()); }
std::vector<bool> Defaults(const KxBoolParameter& p) { return Drain(p.GetDefaults()); }
std::vector<std::string> SettingTexts(const KxParameter& p) { return Drain(p.GetSettingTexts()); }
std::vector<std::string> DefaultTexts(const KxParameter& p) { return Drain(p.GetDefaultTexts()); }

// A bool parameter whose restriction lists can be filled directly, bypassing
// the refusals of KxBoolParameter, to reach every rule of Validate.
class RestrictedBool : public KxBoolParameter {
 public:
  using KxBoolParameter::KxBoolParameter;
  // These push straight into the protected restriction lists, skipping the refusals of the Add*
  // methods, so unconvertible texts such as "maybe" can reach Validate.
  void Legal(const std::string& t) { legal_.push_back(t); }
  void Illegal(const std::string& t) { illegal_.push_back(t); }
  void LegalRange(const std::string& a, const std::string& b) { legalRanges_.emplace_back(a, b); }
  void IllegalRange(const std::string& a, const std::string& b) { illegalRanges_.emplace_back(a, b); }
  // Fills only the setting text list and leaves the typed list alone, so SyncSettings has to do
  // the conversion.
  void SettingText(const std::string& t) { settings_.push_back(t); }
};

// A text-only parameter: the base class rules with every text valid.
class TextParameter : public KxParameter {
 public:
  using KxParameter::KxParameter;
  // There is no typed list to rebuild, so both syncs succeed without doing anything.
  bool SyncSettings() override { return true; }
  bool SyncDefaults() override { return true; }
  // Presence is just the size of the text lists.
  bool HasSetting(uint32_t i) const override { return i < settings_.size(); }
  bool HasDefault(uint32_t i) const override { return i < defaults_.size(); }
  uint64_t GetValueTypeId() const override { return 0; }
  std::string GetTypeName() const override { return "text"; }
  size_t Write(unsigned char*) const override { return 0; }
  size_t Read(const unsigned char*, size_t) override { return 0; }
  size_t BinarySize() const override { return 0; }
  KxParameter* CreateCopy() const override { return new TextParameter(*this); }
  // "bad" is the only invalid text, which lets the tests watch restriction texts being refused.
  bool IsValid(const std::string& text) const override { return text != "bad"; }
};

// The constructor's value becomes default 0, and GetValue(v, i) takes setting i when settings
// exist, otherwise default i.
TEST(KxBoolParameter, SettingWinsOverDefaultUntilCleared) {
  KxBoolParameter p("-perceive_entity", false);
  EXPECT_EQ(p.GetName(), "-perceive_entity");
  EXPECT_EQ(p.GetDefaultText(0), "false");
  // An index past the end gives an empty text, not a failure.
  EXPECT_EQ(p.GetDefaultText(1), "");
  bool v = true;
  ASSERT_TRUE(p.GetValue(v, 0));
  EXPECT_FALSE(v);
  EXPECT_FALSE(p.HasSetting(0));
  // The default alone is enough for a value at index 0.
  EXPECT_TRUE(p.HasValueAt(0));
  EXPECT_FALSE(p.HasValueAt(1));

  // SetSetting replaces the whole setting list with one value and updates the text and typed lists
  // together.
  ASSERT_TRUE(p.SetSetting(true));
  ASSERT_TRUE(p.GetValue(v, 0));
  EXPECT_TRUE(v);
  EXPECT_EQ(SettingTexts(p), std::vector<std::string>{"true"});
  EXPECT_EQ(Drain(p.GetValues()), std::vector<bool>{true});

  EXPECT_TRUE(p.ClearSettings());
  ASSERT_TRUE(p.GetValue(v, 0));
  EXPECT_FALSE(v);
  EXPECT_TRUE(SettingTexts(p).empty());
  EXPECT_EQ(Drain(p.GetValues()), std::vector<bool>{false});
  // With no settings GetSetting fails, while GetValue still succeeds from the default.
  EXPECT_FALSE(p.GetSetting(v, 0));
  EXPECT_FALSE(p.GetValue(v, 1));
}

// Both ids are compared against fixed values, so any change to either fails here.
TEST(KxBoolParameter, IdentifiesItsTypes) {
  KxBoolParameter p("-x", true);
  EXPECT_EQ(p.GetTypeName(), "bool");
  EXPECT_EQ(p.GetValueTypeId(), 0x22F2F78C9F426605ull);
  EXPECT_EQ(p.GetClassId(), 0x644C1361C208B29Bull);
}

// AddDefault appends after the constructor's default, giving {true, false}; SetDefault then
// replaces the whole list with one value.
TEST(KxBoolParameter, AddAndSetKeepTypedAndTextListsParallel) {
  KxBoolParameter p("-x", true);
  EXPECT_TRUE(p.AddSetting(false));
  EXPECT_TRUE(p.AddSetting(true));
  EXPECT_TRUE(p.AddDefault(false));
  EXPECT_EQ(Settings(p), (std::vector<bool>{false, true}));
  EXPECT_EQ(SettingTexts(p), (std::vector<std::string>{"false", "true"}));
  EXPECT_EQ(Defaults(p), (std::vector<bool>{true, false}));
  EXPECT_EQ(DefaultTexts(p), (std::vector<std::string>{"true", "false"}));
  EXPECT_TRUE(p.SetDefault(false));
  EXPECT_EQ(Defaults(p), std::vector<bool>{false});
  EXPECT_EQ(DefaultTexts(p), std::vector<std::string>{"false"});
  EXPECT_TRUE(p.ClearDefaults());
  EXPECT_TRUE(Defaults(p).empty());
  EXPECT_TRUE(DefaultTexts(p).empty());
}

// Any whitespace in a name, including tab or newline, and an empty or blank name all leave the
// stored name empty.
TEST(KxParameter, NameIsKeptOnlyWhenOneWord) {
  struct Case {
    const char* name;
    const char* kept;
  };
  const Case cases[] = {
      {"-perceive_entity", "-perceive_entity"},
      {"-two words", ""},
      {"-a\tb", ""},
      {"-a\nb", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KxBoolParameter(c.name, false).GetName(), c.kept) << c.name;
}

// Items may be separated by commas or whitespace, and empty items between commas are skipped, so
// "No,,YES\n1" gives three values. Case is ignored and "1" reads as true.
TEST(KxBoolParameter, SetFromTextTakesAValueListOrChangesNothing) {
  KxBoolParameter p("-x", true);
  ASSERT_TRUE(p.SetFromText("true, false"));
  EXPECT_EQ(Settings(p), (std::vector<bool>{true, false}));
  EXPECT_EQ(SettingTexts(p), (std::vector<std::string>{"true", "false"}));

  ASSERT_TRUE(p.SetFromText("\tNo,,YES\n1 "));
  EXPECT_EQ(Settings(p), (std::vector<bool>{false, true, true}));

  // Each text is refused as a whole: an unknown word, no items at all, or one bad item after a
  // good one. The settings from the last success stay.
  for (const char* bad : {"maybe", "", " ,\t\n", "true,maybe"}) {
    EXPECT_FALSE(p.SetFromText(bad)) << '"' << bad << '"';
    EXPECT_EQ(Settings(p), (std::vector<bool>{false, true, true})) << bad;
  }
}

// HasValue first converts the text, so "Yes" matches the default true and an unconvertible text
// never matches. Once set, the setting hides the default.
TEST(KxBoolParameter, HasValueConvertsAndLooksAtCurrentValues) {
  KxBoolParameter p("-x", true);
  EXPECT_TRUE(p.HasValue("true"));
  EXPECT_TRUE(p.HasValue("Yes"));
  EXPECT_FALSE(p.HasValue("false"));
  EXPECT_FALSE(p.HasValue("maybe"));
  p.SetSetting(false);
  EXPECT_TRUE(p.HasValue("false"));
  EXPECT_FALSE(p.HasValue("true"));
}

// A bool parameter takes no restriction of any kind; IsLegal then tests only whether the text
// converts.
TEST(KxBoolParameter, RefusesEveryRestriction) {
  KxBoolParameter p("-x", false);
  EXPECT_FALSE(p.AddLegalValue("true"));
  EXPECT_FALSE(p.AddIllegalValue("true"));
  EXPECT_FALSE(p.AddLegalRange("false", "true"));
  EXPECT_FALSE(p.AddIllegalRange("false", "true"));
  EXPECT_TRUE(Drain(p.GetLegalValues()).empty());
  EXPECT_TRUE(Drain(p.GetIllegalValues()).empty());
  EXPECT_TRUE(Drain(p.GetLegalRanges()).empty());
  EXPECT_TRUE(Drain(p.GetIllegalRanges()).empty());
  EXPECT_TRUE(p.IsLegal("true"));
  EXPECT_FALSE(p.IsLegal("maybe"));
}

// The text setters refuse invalid text but store only texts. The typed settings stay empty and the
// typed defaults stay {false} until Sync converts {"yes","off"} to {true,false} and "on" to
// {true}.
TEST(KxBoolParameter, TextSettersValidateAndSyncRebuildsTypedLists) {
  KxBoolParameter p("-x", false);
  EXPECT_FALSE(p.SetSettingText("maybe"));
  EXPECT_FALSE(p.AddDefaultText("maybe"));
  EXPECT_TRUE(p.SetSettingText("yes"));
  EXPECT_TRUE(p.AddSettingText("off"));
  EXPECT_TRUE(p.SetDefaultText("on"));
  // Typed lists follow only at Sync.
  EXPECT_TRUE(Settings(p).empty());
  EXPECT_EQ(Defaults(p), std::vector<bool>{false});
  ASSERT_TRUE(p.Sync());
  EXPECT_EQ(Settings(p), (std::vector<bool>{true, false}));
  EXPECT_EQ(Defaults(p), std::vector<bool>{true});
  EXPECT_EQ(SettingTexts(p), (std::vector<std::string>{"yes", "off"}));

  // A failing conversion leaves the typed settings empty rather than half-filled with {true}. Sync
  // fails too, while the typed defaults keep the constructor's {true}.
  RestrictedBool r("-r", true);
  r.SettingText("true");
  r.SettingText("maybe");
  EXPECT_FALSE(r.SyncSettings());
  EXPECT_TRUE(Settings(r).empty());
  EXPECT_FALSE(r.Sync());
  EXPECT_EQ(Defaults(r), std::vector<bool>{true});
}

TEST(KxPODParameter, ValidateAppliesRestrictionsInOrder) {
  struct Case {
    const char* what;
    void (*setup)(RestrictedBool&);
    bool acceptsFalse, acceptsTrue;
  };
  // Restriction texts are read case-blind with the usual bool words ("0", "no", "off" are false).
  // The ends of a range are put in order before comparing, so ("true","false") admits both values,
  // and inf or -inf leaves that end open. An illegal match refuses even a value that is listed as
  // legal.
  const Case cases[] = {
      {"none", [](RestrictedBool&) {}, true, true},
      {"illegal true", [](RestrictedBool& p) { p.Illegal("TRUE"); }, true, false},
      {"illegal range false..false", [](RestrictedBool& p) { p.IllegalRange("0", "no"); }, false, true},
      {"illegal range to inf", [](RestrictedBool& p) { p.IllegalRange("true", "inf"); }, true, false},
      {"illegal range inf first", [](RestrictedBool& p) { p.IllegalRange("inf", "false"); }, false, false},
      {"illegal range to -inf", [](RestrictedBool& p) { p.IllegalRange("-inf", "false"); }, false, true},
      {"legal false", [](RestrictedBool& p) { p.Legal("off"); }, true, false},
      {"legal range true..inf", [](RestrictedBool& p) { p.LegalRange("true", "inf"); }, false, true},
      {"legal range reversed", [](RestrictedBool& p) { p.LegalRange("true", "false"); }, true, true},
      {"legal range -inf..false", [](RestrictedBool& p) { p.LegalRange("false", "-inf"); }, true, false},
      {"illegal beats legal", [](RestrictedBool& p) { p.Legal("true"); p.Illegal("true"); }, false, false},
  };
  // Each case starts from a new parameter so that restrictions from earlier cases do not pile up.
  for (const Case& c : cases) {
    RestrictedBool p("-r", false);
    c.setup(p);
    EXPECT_EQ(p.Validate(false), c.acceptsFalse) << c.what;
    EXPECT_EQ(p.Validate(true), c.acceptsTrue) << c.what;
    // IsLegal on a text gives the same answer as Validate on its converted value.
    EXPECT_EQ(p.IsLegal("false"), c.acceptsFalse) << c.what;
  }
}

// With true illegal, every call that would store true fails, and the lists stay as they were: no
// settings, defaults {false}. SetFromText is refused as a whole because of its one true item.
TEST(KxPODParameter, RefusedValuesChangeNothing) {
  RestrictedBool p("-r", false);
  p.Illegal("true");
  EXPECT_FALSE(p.SetSetting(true));
  EXPECT_FALSE(p.AddDefault(true));
  EXPECT_FALSE(p.SetFromText("false true"));
  EXPECT_TRUE(Settings(p).empty());
  EXPECT_EQ(Defaults(p), std::vector<bool>{false});
  EXPECT_EQ(DefaultTexts(p), std::vector<std::string>{"false"});
  EXPECT_FALSE(p.SetDefault(true));
  EXPECT_EQ(DefaultTexts(p), std::vector<std::string>{"false"});
}

// An unconvertible restriction value, a range with both ends infinite, or a range with an
// unconvertible end ends the process with code 1. The messages are regular expressions, so the
// parentheses are escaped.
TEST(KxPODParameterDeathTest, UnusableRestrictionTextIsAnError) {
  struct Case {
    void (*setup)(RestrictedBool&);
    const char* message;
  };
  const Case cases[] = {
      {[](RestrictedBool& p) { p.Illegal("maybe"); },
       "Fatal: Cannot interpret illegal value maybe, of parameter -r"},
      {[](RestrictedBool& p) { p.IllegalRange("-inf", "inf"); },
       "Fatal: Invalid illegal range for parameter -r is \\(-inf to inf\\)"},
      {[](RestrictedBool& p) { p.Legal("maybe"); },
       "Fatal: Cannot interpret legal value maybe, of parameter -r"},
      {[](RestrictedBool& p) { p.LegalRange("x", "true"); },
       "Fatal: Invalid legal range for parameter -r is \\(x to true\\)"},
  };
  for (const Case& c : cases) {
    RestrictedBool p("-r", false);
    c.setup(p);
    // EXPECT_EXIT runs Validate in a child process, so the exit does not end the test binary.
    EXPECT_EXIT(p.Validate(true), testing::ExitedWithCode(1), c.message);
  }
}

// While the scope sets the global handler's level to 6, the same unusable restrictions make
// Validate return false instead of exiting, and nothing is printed.
TEST(KxPODParameter, UnusableRestrictionBelowTheThresholdRefusesQuietly) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 6);
  kxtest::StderrCapture err;
  RestrictedBool illegal("-r", false);
  illegal.Illegal("maybe");
  EXPECT_FALSE(illegal.Validate(false));
  RestrictedBool badRange("-r", false);
  // Both ends of this range are infinite, the case that was fatal above.
  badRange.LegalRange("inf", "-inf");
  EXPECT_FALSE(badRange.Validate(false));
  // An unusable legal value only fails to accept; a later one still can.
  RestrictedBool legal("-r", false);
  legal.Legal("maybe");
  legal.Legal("true");
  EXPECT_TRUE(legal.Validate(true));
  EXPECT_FALSE(legal.Validate(false));
  // The captured standard error stays empty, showing that the refusals were silent.
  EXPECT_EQ(err.Text(), "");
}

// Patterns take '*' and are matched against the whole text, ignoring case. "SD*" admits both "sdf"
// and "SDF", "*.GZ" refuses "sdf.gz", and "mol2" fails because "mol" has no wildcard. A
// restriction is refused when IsValid rejects its text.
TEST(KxParameter, BaseLegalityIsACaseBlindPatternTest) {
  TextParameter p("-format");
  EXPECT_TRUE(p.IsLegal("anything"));
  ASSERT_TRUE(p.AddLegalValue("SD*"));
  ASSERT_TRUE(p.AddLegalValue("mol"));
  ASSERT_TRUE(p.AddIllegalValue("*.GZ"));
  EXPECT_FALSE(p.AddLegalValue("bad"));
  EXPECT_FALSE(p.AddIllegalRange("a", "bad"));
  EXPECT_TRUE(p.AddLegalRange("bad", "bad"));  // stored as given
  EXPECT_TRUE(p.AddIllegalRange("a", "b"));
  struct Case {
    const char* text;
    bool legal;
  };
  const Case cases[] = {
      {"sdf", true}, {"SDF", true}, {"Mol", true}, {"mol2", false}, {"sdf.gz", false}, {"pdb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(p.IsLegal(c.text), c.legal) << c.text;
  EXPECT_EQ(Drain(p.GetLegalValues()), (std::vector<std::string>{"SD*", "mol"}));
  EXPECT_EQ(Drain(p.GetLegalRanges()), (std::vector<KxTextRange>{{"bad", "bad"}}));
  EXPECT_EQ(Drain(p.GetIllegalRanges()), (std::vector<KxTextRange>{{"a", "b"}}));
}

// The base HasValue compares exact bytes, so "alpha" does not match "Alpha", and once a setting
// exists only the setting is looked at.
TEST(KxParameter, BaseHasValueComparesBytesOfCurrentValues) {
  TextParameter p("-t");
  ASSERT_TRUE(p.AddDefaultText("Alpha"));
  EXPECT_TRUE(p.HasValue("Alpha"));
  EXPECT_FALSE(p.HasValue("alpha"));
  ASSERT_TRUE(p.SetSettingText("beta"));
  EXPECT_FALSE(p.HasValue("Alpha"));
  EXPECT_TRUE(p.HasValue("beta"));
  // The base class refuses SetFromText even for a text that is valid.
  EXPECT_FALSE(p.SetFromText("beta"));
  EXPECT_TRUE(p.SetBrief("help"));
  EXPECT_EQ(p.GetBrief(), "help");
}

// With no settings and one default, the binary form takes 11 bytes, and Write returns the number
// of bytes it wrote, which equals BinarySize.
TEST(KxPODParameter, BinaryFormOfDefaultTrueIsElevenBytes) {
  KxBoolParameter p("-x", true);
  ASSERT_EQ(p.BinarySize(), 11u);
  unsigned char buf[11] = {};
  ASSERT_EQ(p.Write(buf), 11u);
  const unsigned char want[11] = {1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<unsigned char>(buf, buf + 11), std::vector<unsigned char>(want, want + 11));
}

// Three settings and two defaults take 15 bytes: 11 plus one byte for each of the four added
// values.
TEST(KxPODParameter, BinaryFormRoundTripsTypedLists) {
  KxBoolParameter src("-x", false);
  src.SetFromText("true false true");
  src.AddDefault(true);
  std::vector<unsigned char> buf(src.BinarySize());
  ASSERT_EQ(buf.size(), 15u);
  ASSERT_EQ(src.Write(buf.data()), buf.size());

  KxBoolParameter dst("-y", true);
  dst.SetSetting(false);
  // Read returns the bytes it used and replaces both typed lists of dst, including dst's own
  // setting false.
  EXPECT_EQ(dst.Read(buf.data(), buf.size()), buf.size());
  EXPECT_EQ(Settings(dst), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(Defaults(dst), (std::vector<bool>{false, true}));
  // Only the typed lists come back; the texts are those dst had.
  EXPECT_EQ(SettingTexts(dst), std::vector<std::string>{"false"});
}

// Every case starts from settings {false} and defaults {true}. Where the consumed count is 0, both
// lists stay untouched. A bad first tag uses one byte and changes nothing. A bad second tag uses
// seven bytes, and by then the settings have already been replaced while the defaults are kept.
// Counts larger than the remaining bytes are refused.
TEST(KxPODParameter, ReadHonoursTagsAndRefusesCutShortForms) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    size_t consumed;
    std::vector<bool> settings, defaults;
  };
  const std::vector<bool> kOldSettings{false}, kOldDefaults{true};
  const Case cases[] = {
      {"big-endian count, nonzero is true",
       {0x41, 0, 0, 0, 2, 7, 0, 0x01, 1, 0, 0, 0, 0},
       13, {true, false}, {false}},
      {"bad first tag", {2, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, kOldSettings, kOldDefaults},
      {"bad second tag", {1, 1, 0, 0, 0, 1, 0x22, 0, 0, 0, 0}, 7, {true}, kOldDefaults},
      {"empty", {}, 0, kOldSettings, kOldDefaults},
      {"count cut short", {1, 0, 0}, 0, kOldSettings, kOldDefaults},
      {"values cut short", {1, 3, 0, 0, 0, 1, 1}, 0, kOldSettings, kOldDefaults},
      {"second block missing", {1, 1, 0, 0, 0, 1}, 0, kOldSettings, kOldDefaults},
      {"hostile count", {1, 0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0, 0}, 0, kOldSettings, kOldDefaults},
      {"hostile second count", {1, 0, 0, 0, 0, 0x41, 0xff, 0xff, 0xff, 0xf0}, 0, kOldSettings,
       kOldDefaults},
  };
  for (const Case& c : cases) {
    KxBoolParameter p("-x", true);
    p.SetSetting(false);
    EXPECT_EQ(p.Read(c.bytes.data(), c.bytes.size()), c.consumed) << c.what;
    EXPECT_EQ(Settings(p), c.settings) << c.what;
    EXPECT_EQ(Defaults(p), c.defaults) << c.what;
  }
}

// The shape of the crystallographic writer's option set: seven flags.
class SevenFlags : public KxOptions {
 public:
  // The test below finds seven parameter places (0 to 6) and one nested place (0). Even-numbered
  // flags default to true and odd ones to false.
  SevenFlags() : KxOptions("Seven flags", 7, 1) {
    for (int i = 0; i < 7; ++i) {
      // Ownership of each new flag passes to the option set.
      auto p = std::make_unique<KxBoolParameter>("-flag" + std::to_string(i), i % 2 == 0);
      p->SetBrief("help " + std::to_string(i));
      SetParameter(i, std::move(p));
    }
  }
  // CreateCopy relies on this copy, and the test below shows the copy ends up with its own
  // parameter and nested objects.
  SevenFlags(const SevenFlags&) = default;
  KxOptions* CreateCopy() const override { return new SevenFlags(*this); }
  // Unchecked cast; it holds only because every place in this set is filled with a
  // KxBoolParameter, including by Replace.
  KxBoolParameter* Flag(size_t i) const { return static_cast<KxBoolParameter*>(GetParameter(i)); }
  // The nested set is handed over to place 0.
  bool Nest(std::unique_ptr<KxOptions> o) { return SetNested(0, std::move(o)); }
  // SetParameter reports false for a place out of range.
  bool Replace(size_t i) { return SetParameter(i, std::make_unique<KxBoolParameter>("-new", true)); }
};

// After the source is destroyed, the copy still reads flag 3's setting true and flag 1's default
// false, since 1 is odd.
TEST(KxOptions, CopyIsDeepAndOutlivesTheSource) {
  auto src = std::make_unique<SevenFlags>();
  src->Flag(3)->SetSetting(true);
  ASSERT_TRUE(src->Nest(std::make_unique<SevenFlags>()));
  std::unique_ptr<KxOptions> copy(src->CreateCopy());
  auto* set = static_cast<SevenFlags*>(copy.get());
  ASSERT_EQ(set->GetParameterCount(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_NE(set->Flag(i), src->Flag(i));
    EXPECT_EQ(set->Flag(i)->GetName(), src->Flag(i)->GetName());
    EXPECT_EQ(set->Flag(i)->GetBrief(), "help " + std::to_string(i));
  }
  ASSERT_NE(set->GetNested(0), nullptr);
  EXPECT_NE(set->GetNested(0), src->GetNested(0));
  src.reset();  // the copy must not share anything with the source

  bool v = false;
  ASSERT_TRUE(set->Flag(3)->GetValue(v, 0));
  EXPECT_TRUE(v);
  ASSERT_TRUE(set->Flag(1)->GetValue(v, 0));
  EXPECT_FALSE(v);
  EXPECT_EQ(set->GetTitle(), "Seven flags");
  // FindParameter returns the copy's own object for a known name and null for an unknown one.
  EXPECT_EQ(set->FindParameter("-flag5"), set->Flag(5));
  EXPECT_EQ(set->FindParameter("-flag9"), nullptr);
  EXPECT_TRUE(set->IsConsistent());
  EXPECT_EQ(set->GetParameter(7), nullptr);
  EXPECT_EQ(set->GetNested(1), nullptr);
}

// Place 2's flag gives way to the new "-new" parameter.
TEST(KxOptions, SettingAPlaceReplacesItsOwner) {
  SevenFlags set;
  ASSERT_TRUE(set.Replace(2));
  EXPECT_EQ(set.GetParameter(2)->GetName(), "-new");
  EXPECT_FALSE(set.Replace(7));  // out of range: the new parameter is freed
}

}  // namespace
