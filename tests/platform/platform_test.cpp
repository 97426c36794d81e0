/*
 * Tests path splitting, Windows-1252 case and code-page conversion, mask matching, case-blind disk
 * lookup, the per-name instance lock and the settings file. Each test that touches the disk uses
 * its own test::TempDir, whose path() ends in a separator, as the string joins show.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "platform/temp_folder.h"
#include "support/temp_dir.h"

namespace vistrola {
namespace {

TEST(PathsTest, PartsSplitOnBothSeparators) {
  // FolderPart keeps everything through the last separator of either kind, and NamePart is the
  // rest, empty when the path ends in a separator.
  EXPECT_EQ(FolderPart("C:\\Shows\\Trip/photo.JPG"), "C:\\Shows\\Trip/");
  EXPECT_EQ(NamePart("C:\\Shows\\Trip/photo.JPG"), "photo.JPG");
  EXPECT_EQ(NamePart("C:\\Shows\\"), "");
  // The only dot lies before the last backslash, in a folder name, so there is no extension; with
  // several dots, only the last counts, giving ".gz".
  EXPECT_EQ(ExtensionPart("a.b\\c"), "");
  EXPECT_EQ(ExtensionPart("dir.x/name.tar.gz"), ".gz");
  EXPECT_EQ(NameWithoutExtension("/x/vistrola.scr"), "vistrola");
}

TEST(PathsTest, AnsiCaseAndCodePage) {
  // Only letters change case: 0xD7 and 0xF7 are not letters in 1252 and stay.
  EXPECT_EQ(LowerAnsi("ABC\xC4\xD7\x8A"), "abc\xE4\xD7\x9A");
  EXPECT_EQ(UpperAnsi("abc\xE4\xF7"), "ABC\xC4\xF7");
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80 \xAB" "s\xBB"), "café € «s»");
  // The snowman has no 1252 byte and becomes '?'.
  EXPECT_EQ(Utf8ToAnsi("café € «s» ☃"), "caf\xE9 \x80 \xAB" "s\xBB ?");
  // Undefined 1252 bytes survive the round trip.
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8("\x81\x8D")), "\x81\x8D");
}

TEST(PathsTest, Masks) {
  // Matching ignores case, '*' matches any run including an empty one, '?' matches one character,
  // and an empty mask matches nothing.
  EXPECT_TRUE(MatchesMask("*.ttf", "Font.TTF"));
  EXPECT_TRUE(MatchesMask("*.dll", "fmod.dll"));
  EXPECT_FALSE(MatchesMask("*.dll", "fmod.dll.txt"));
  EXPECT_TRUE(MatchesMask("a?c*", "ABCdef"));
  EXPECT_TRUE(MatchesMask("*", ""));
  EXPECT_FALSE(MatchesMask("", "x"));
  EXPECT_TRUE(MatchesMask("vstrfss.bld", "VSTRFSS.bld"));
}

TEST(PathsTest, ResolveOnDiskIgnoresCaseAndBackslashes) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir.path() + "Sub").c_str(), 0700), 0);
  std::ofstream(dir.path() + "Sub/Photo.JPG") << "x";
  EXPECT_EQ(ResolveOnDisk(dir.path() + "sub\\photo.jpg"), dir.path() + "Sub/Photo.JPG");
  // For a missing file, backslashes still become slashes, but the case stays as given.
  EXPECT_EQ(ResolveOnDisk(dir.path() + "sub\\missing.jpg"), dir.path() + "sub/missing.jpg");
  // Show files spell names in Windows-1252; the disk has them in UTF-8.
  std::ofstream(dir.path() + "Sub/Caf\xC3\xA9.jpg") << "x";
  // A 1252 spelling in another case and one in the exact case both find the UTF-8 name.
  EXPECT_EQ(ResolveOnDisk(dir.path() + "SUB\\caf\xC9.JPG"), dir.path() + "Sub/Caf\xC3\xA9.jpg");
  EXPECT_EQ(ResolveOnDisk(dir.path() + "Sub/Caf\xE9.jpg"), dir.path() + "Sub/Caf\xC3\xA9.jpg");
}

TEST(InstanceLockTest, SecondHolderIsTurnedAway) {
  test::TempDir dir;
  // The instance name is the file name without its folder or extension.
  EXPECT_EQ(InstanceName("/usr/lib/x/Holiday.scr"), "Holiday");
  EXPECT_EQ(InstanceName("/usr/bin/vistrola"), "vistrola");
  {
    // Leaving this scope destroys first, second and other, which releases "show", so "again" can
    // acquire it.
    InstanceLock first(dir.path(), "show");
    ASSERT_EQ(first.state(), InstanceLock::State::Acquired);
    InstanceLock second(dir.path(), "show");
    EXPECT_EQ(second.state(), InstanceLock::State::AlreadyRunning);
    InstanceLock other(dir.path(), "other");
    EXPECT_EQ(other.state(), InstanceLock::State::Acquired);
  }
  InstanceLock again(dir.path(), "show");
  EXPECT_EQ(again.state(), InstanceLock::State::Acquired);
  // A folder that does not exist gives Unavailable.
  InstanceLock nowhere("/nonexistent-folder/", "show");
  EXPECT_EQ(nowhere.state(), InstanceLock::State::Unavailable);
}

TEST(SettingsStoreTest, DefaultsWriteAndOddValues) {
  test::TempDir dir;
  // The cfg subfolder does not exist yet, so Read returns the defaults, both true, and Write must
  // create the folder to succeed.
  SettingsStore store(dir.path() + "cfg/player.ini");
  PlayerSettings s = store.Read();
  EXPECT_TRUE(s.Silent);
  EXPECT_TRUE(s.HideMouseCursor);

  // The fields in the braces are Silent, then HideMouseCursor.
  ASSERT_TRUE(store.Write({false, true}));
  s = store.Read();
  EXPECT_FALSE(s.Silent);
  EXPECT_TRUE(s.HideMouseCursor);

  std::ofstream(store.path()) << "[Settings]\nSilent=abc\nHideMouseCursor=0\n";
  s = store.Read();
  EXPECT_TRUE(s.Silent);  // not a number: the default
  EXPECT_FALSE(s.HideMouseCursor);
  // Any nonzero number reads as true, and a missing key falls back to its default.
  std::ofstream(store.path()) << "[Settings]\nSilent=7\n";
  EXPECT_TRUE(store.Read().Silent);
  EXPECT_TRUE(store.Read().HideMouseCursor);
}

}  // namespace
}  // namespace vistrola
