// The temporary names and the removal of leftovers, with a fake random
// source and a fake folder.
#include "script/temporary_names.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "errors/file_errors.h"
#include "support/random_bytes.h"

namespace cmdwrap {
namespace {

using namespace std::chrono_literals;

TEST(TemporaryNames, AreMadeOfTheRandomBytes) {
  std::array<unsigned char, temporaryNameBytes> bytes{};
  EXPECT_EQ(temporaryName(bytes), ".cmdwrap-aaaaaaaaaaaaaaaa.tmp");
  bytes.fill(0xff);
  EXPECT_EQ(temporaryName(bytes), ".cmdwrap-7777777777777777.tmp");
  // Each bit of the bytes counts.
  std::set<std::string> names;
  for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    bytes.fill(0);
    // Bit 0 is the top bit of the first byte; bit 9, for example, sets 0x80 >> 1 = 0x40 in
    // bytes[1]. The set drops duplicates, so its size equals the number of bits only when no two
    // of these inputs share a name.
    bytes[bit / 8] = static_cast<unsigned char>(0x80 >> (bit % 8));
    names.insert(temporaryName(bytes));
  }
  EXPECT_EQ(names.size(), bytes.size() * 8);
}

TEST(TemporaryNames, AreTold) {
  for (const char* name : {".cmdwrap-aaaaaaaaaaaaaaaa.tmp", ".cmdwrap-234567abcdefghij.tmp",
                           ".cmdwrap-1234-0.tmp", ".cmdwrap-99-100.tmp"}) {
    EXPECT_TRUE(isTemporaryName(name)) << name;
  }
  // Near misses of the two accepted forms, 16 characters from a to z and 2 to 7, or two numbers
  // joined by a hyphen: one character too few or too many, capitals, the digit 1, a missing
  // number, text before or after the name.
  for (const char* name :
       {"out.sbs", ".cmdwrap-.tmp", ".cmdwrap-aaaaaaaaaaaaaaa.tmp",
        ".cmdwrap-aaaaaaaaaaaaaaaaa.tmp", ".cmdwrap-AAAAAAAAAAAAAAAA.tmp",
        ".cmdwrap-aaaaaaaaaaaaaaa1.tmp", ".cmdwrap-12-.tmp", ".cmdwrap--3.tmp", ".cmdwrap-1x-3.tmp",
        "x.cmdwrap-1-0.tmp", ".cmdwrap-1-0.tmp~", ".cmdwrap-aaaaaaaaaaaaaaaa.tmp.sbs"}) {
    EXPECT_FALSE(isTemporaryName(name)) << name;
  }
}

TEST(TemporaryNames, ATakenNameIsFollowedByAnother) {
  const testing::CountingBytes random;
  std::vector<std::string> tried;
  // The callback returns false for a name that is taken and true once the name is its own, here at
  // the third try.
  const std::string made = makeTemporary(random, "out.sbs", [&](const std::string& name) {
    tried.push_back(name);
    return tried.size() == 3;
  });
  ASSERT_EQ(tried.size(), 3u);
  EXPECT_EQ(made, tried.back());
  EXPECT_NE(tried[0], tried[1]);
  EXPECT_NE(tried[1], tried[2]);
}

// The callback refuses every name, so the search must give up by itself after temporaryTries
// calls. fileError then turns the failure into the run-time error's position and number.
TEST(TemporaryNames, WhenEveryNameIsTakenTheReportSaysSo) {
  const testing::CountingBytes random;
  unsigned tries = 0;
  try {
    makeTemporary(random, "out.sbs", [&](const std::string&) {
      ++tries;
      return false;
    });
    ADD_FAILURE() << "a name was made";
  } catch (const FileFailure& failure) {
    EXPECT_EQ(failure.cause(), FileCause::noTemporaryName);
    EXPECT_EQ(failure.reason(), testing::noTemporaryNameReason("out.sbs"));
    const RuntimeError error = fileError(FileStep::createOutput, position::createOutput, failure);
    EXPECT_EQ(error.position(), 24u);
    EXPECT_EQ(error.number(), 56);
  }
  EXPECT_EQ(tries, temporaryTries);
}

// A folder of entries with their facts and their locks.
class FakeFolder : public LeftoverFolder {
 public:
  // The lock field is the answer a lock attempt will get. It succeeds by default, so a case names
  // it only for another outcome.
  struct Entry {
    EntryFacts facts;
    EntryLock lock = EntryLock::taken;
  };
  std::map<std::string, Entry> entries_;
  std::vector<std::string> locked;
  std::string held;

  // The map hands the names over sorted, and digits sort before letters, so the 17-0 name comes
  // first in the lists expected below.
  std::vector<std::string> entries() override {
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries_) names.push_back(name);
    return names;
  }
  std::optional<EntryFacts> look(const std::string& name) override {
    return entries_.at(name).facts;
  }
  // Notes each attempt, failed ones too. Only EntryLock::taken makes the entry held, and the
  // caller must then remove or release it before it locks another.
  EntryLock lock(const std::string& name) override {
    EXPECT_EQ(held, "") << "still held";
    locked.push_back(name);
    const EntryLock lock = entries_.at(name).lock;
    if (lock == EntryLock::taken) held = name;
    return lock;
  }
  // Removing needs the lock on this very entry and also ends it, so no release has to follow.
  void remove(const std::string& name) override {
    EXPECT_EQ(held, name);
    entries_.erase(name);
    held.clear();
  }
  void release() override { held.clear(); }
};

// Passes each check on the facts, with an age just over the limit, which lies between the 59 s of
// the fresh case and these 61 s. The fourth fact, content, keeps its default.
const EntryFacts stale{true, true, 61s};

TEST(Leftovers, OnlyStaleUnlockedFilesOfThisUserAreRemoved) {
  FakeFolder folder;
  folder.entries_ = {
      {".cmdwrap-aaaaaaaaaaaaaaaa.tmp", {stale}},
      {".cmdwrap-17-0.tmp", {stale}},
      {".cmdwrap-bbbbbbbbbbbbbbbb.tmp", {{true, true, 59s}}},        // fresh
      {".cmdwrap-cccccccccccccccc.tmp", {stale, EntryLock::held}},   // a run writes it
      {".cmdwrap-dddddddddddddddd.tmp", {{true, false, 3600s}}},     // another user's
      {".cmdwrap-eeeeeeeeeeeeeeee.tmp", {{false, true, 3600s}}},     // a link, a FIFO
      {".cmdwrap-ffffffffffffffff.tmp", {stale, EntryLock::other}},  // gone meanwhile
      {"out.sbs", {stale}},                                          // not cmdwrap's
      {"notes.tmp", {stale}},
  };
  const std::vector<std::string> removed = removeLeftovers(folder);
  EXPECT_EQ(removed,
            (std::vector<std::string>{".cmdwrap-17-0.tmp", ".cmdwrap-aaaaaaaaaaaaaaaa.tmp"}));
  EXPECT_EQ(folder.entries_.size(), 7u);
  // Only the entries that qualify are even opened.
  EXPECT_EQ(folder.locked, (std::vector<std::string>{
                               ".cmdwrap-17-0.tmp", ".cmdwrap-aaaaaaaaaaaaaaaa.tmp",
                               ".cmdwrap-cccccccccccccccc.tmp", ".cmdwrap-ffffffffffffffff.tmp"}));
  EXPECT_EQ(folder.held, "");
}

// A run on a file system without rename that could not put the whole
// script in place leaves it in its temporary file and names that file in
// its report: a later run must not remove it.
TEST(Leftovers, AFileWithContentIsKept) {
  // Both entries are old enough, this user's and free to lock. Apart from its greater age the
  // first differs only in the content flag, so that flag is what keeps it.
  FakeFolder folder;
  folder.entries_ = {
      {".cmdwrap-aaaaaaaaaaaaaaaa.tmp", {{true, true, 3600s, true}}},
      {".cmdwrap-bbbbbbbbbbbbbbbb.tmp", {stale}},
  };
  EXPECT_EQ(removeLeftovers(folder), (std::vector<std::string>{".cmdwrap-bbbbbbbbbbbbbbbb.tmp"}));
  EXPECT_EQ(folder.entries_.count(".cmdwrap-aaaaaaaaaaaaaaaa.tmp"), 1u);
}

TEST(Leftovers, NoneIsRemovedWhereTheFileSystemKeepsNoLocks) {
  FakeFolder folder;
  // The second entry would qualify and its lock would be taken. It stays because the first, which
  // comes earlier in map order, answers noLocks, and that stops the removal of the others too.
  folder.entries_ = {
      {".cmdwrap-aaaaaaaaaaaaaaaa.tmp", {stale, EntryLock::noLocks}},
      {".cmdwrap-bbbbbbbbbbbbbbbb.tmp", {stale}},
  };
  EXPECT_TRUE(removeLeftovers(folder).empty());
  EXPECT_EQ(folder.entries_.size(), 2u);
}

}  // namespace
}  // namespace cmdwrap
