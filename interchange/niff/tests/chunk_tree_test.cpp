/*
 * Checks the NIFF tree by the bytes it writes, the page index it keeps and the objects it leaves
 * alive. Forms are built with the Add calls, then written out and either read back by WalkRiff or
 * compared with bytes spelled out in the test. A chunk added without a parent goes to the current
 * staff, so the order of additions matters. The failure tests arm NiffFailAllocations, which lets
 * a number of allocations pass and fails the next ones; LiveCount then shows whether an abandoned
 * object was released.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <functional>

#include "interchange/niff/niff_form.h"
#include "interchange/niff/tests/niff_test_util.h"
#include "interchange/niff/tests/riff_walker.h"

namespace {

// Writes the form and checks it with the independent walker; returns the walk.
RiffWalk WriteAndWalk(const CNiffForm& form) {
  const QByteArray bytes = WrittenBytes(form);
  RiffWalk walk = WalkRiff(bytes);
  // Length() counts what follows the 8-byte header of id and length, so the file is 8 bytes
  // longer. The same number must stand in the header that the walker read.
  EXPECT_EQ(static_cast<size_t>(bytes.size()), form.Length() + 8u);
  EXPECT_EQ(walk.root.length, form.Length());
  return walk;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

}  // namespace

// Builds a tree step by step; after every step the file written so far must walk cleanly, with every
// list's length the sum of its children and every odd chunk padded.
TEST(NiffChunkTree, LengthsAndPadsStayCurrentAsTheTreeGrows) {
  CNiffForm form(NiffId("NIFF"));
  ASSERT_FALSE(form.OutOfMemory());
  // Earlier steps fill these pointers and later steps use them, so the steps cannot be reordered
  // freely.
  CNiffStringTable* strings = nullptr;
  CNiffInfoEntry* engineer = nullptr;
  CNiffTimeSliceChunk* slice = nullptr;
  CNiffListChunk* info = nullptr;

  const struct {
    const char* step;
    std::function<void()> run;
  } steps[] = {
      {"length table", [&] { ASSERT_TRUE(form.AddChunkLengthTable6a()); }},
      {"string table", [&] { ASSERT_TRUE(strings = form.AddStringTable()); }},
      {"odd string", [&] { EXPECT_EQ(strings->AddString("ab", false), 0); }},
      {"info list", [&] { ASSERT_TRUE(info = form.AddInfoList()); }},
      {"entry without text", [&] { ASSERT_TRUE(engineer = form.AddIENGEntry(info)); }},
      {"entry with odd text", [&] { form.AddISFTEntry(info)->SetText("KESTRUNE's ORVANTA 2.0"); }},
      {"page", [&] { ASSERT_TRUE(form.AddPage()); }},
      {"page header with tags", [&] {
         // The page is named explicitly through the index, because the default parent is the
         // current staff and there is none at this step.
         auto* header = form.AddPageHeaderChunk(form.Pages()[0].page);
         form.AddWidthTag(header)->SetWidth(12240);
         form.AddHeightTag(header)->SetHeight(15840);
       }},
      {"system", [&] { ASSERT_TRUE(form.AddSystem(-1)); }},
      {"system header", [&] { form.AddSystemHeaderChunk(form.Pages()[0].systems[0].system); }},
      {"groupings", [&] {
         auto* group = form.AddGroupingsList(form.Pages()[0].systems[0].system);
         form.AddStaffGroupingChunk(group)->SetLastStaff(1);
       }},
      {"staff", [&] { ASSERT_TRUE(form.AddStaff(-1, -1)); }},
      {"staff header", [&] { form.AddStaffHeaderChunk(); }},
      {"odd chunk", [&] { ASSERT_TRUE(slice = form.AddTimeSliceChunk()); }},
      {"even chunk with odd tags", [&] {
         // The payload becomes 18 bytes: 6 fixed, 6 for the placement tag (id, size, 3 data bytes,
         // pad), 2 for the tag without data and 4 for the flags tag. Each tag is padded by itself,
         // so odd tags leave the chunk even.
         auto* note = form.AddNoteheadChunk();
         form.AddLogicalPlacementTag(note);
         form.AddInvisibleTag(note);
         form.AddNumberOfFlagsTag(note);
       }},
      {"empty chunk", [&] { form.AddStemChunk(); }},
      {"second staff", [&] { ASSERT_TRUE(form.AddStaff()); }},
      {"tag on an earlier odd chunk", [&] { form.AddAbsolutePlacementTag(slice)->SetHorizontal(-5); }},
      {"string makes the table even", [&] { EXPECT_EQ(strings->AddString("cd", false), 3); }},
      {"string makes it odd again", [&] { EXPECT_EQ(strings->AddString("e", false), 6); }},
      {"equal string changes nothing", [&] { EXPECT_EQ(strings->AddString("cd", false), 3); }},
      {"text on the empty entry", [&] { engineer->SetText("abc"); }},
      {"longer odd text", [&] { engineer->SetText("abcdef"); }},
      {"even text", [&] { engineer->SetText("ab"); }},
  };
  // Checking after each step catches a wrong length that a later step would hide. The engineer
  // entry, for one, holds 0, 4, 7 and then 3 bytes, so the lengths of the lists above it must
  // shrink as well as grow.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    // A failed ASSERT inside a lambda only leaves that lambda. This wrapper ends the whole test,
    // so that later steps do not run with a null pointer.
    ASSERT_NO_FATAL_FAILURE(s.run());
    ASSERT_FALSE(form.OutOfMemory());
    const RiffWalk walk = WriteAndWalk(form);
    ASSERT_TRUE(walk.errors.empty()) << Joined(walk.errors);
  }

  const RiffWalk walk = WriteAndWalk(form);
  // The numbers are payload lengths without the pad: "tmsl/11" is 5 fixed bytes and a 6-byte tag,
  // "IENG/3" is the last text "ab" with its zero.
  EXPECT_EQ(DescribeRiff(walk.root),
            "RIFX:NIFF(setp(clt /328 stbl/8 INFO(IENG/3 ISFT/23)) "
            "data(page(pghd/8 syst(syhd/0 grup(stfg/5) staf(sthd/0 tmsl/11 note/18 stem/0) "
            "staf()))))");
  // The string table's bytes and the pads.
  const RiffNode& table = walk.root.children.at(0).children.at(1);
  // With their zeros the strings take 3 + 3 + 2 = 8 bytes, which puts "cd" at 3 and "e" at 6. The
  // second "cd" added no bytes.
  EXPECT_EQ(table.payload, Bytes("'ab'00 'cd'00 'e'00"));
  std::vector<std::string> errors;
  // The way down is data, page, syst, staf, note. Header chunks and the grouping list count as
  // children too, hence the indexes above 0.
  const RiffNode& note = walk.root.children.at(1).children.at(0).children.at(1).children.at(2).children.at(2);
  // The 6 is the length of the note's fixed part; tags are read from there on.
  const auto tags = ReadRiffTags(note, 6, errors);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].id, 0x16);
  EXPECT_EQ(tags[1].id, 0x13);
  EXPECT_EQ(tags[2].id, 0x1B);
  EXPECT_TRUE(errors.empty()) << Joined(errors);
}

// Each expectation gives the id, the big-endian length, the payload and then the pad. The length
// leaves the pad out but, for a list, includes the 4 bytes of the list type, so an empty list has
// length 4.
TEST(NiffChunkTree, SmallPiecesHaveTheirExactBytes) {
  const struct {
    const char* name;
    std::function<QByteArray()> write;
    const char* bytes;
  } cases[] = {
      {"empty list", [] { return WrittenBytes(CNiffListChunk(NiffId("prts"))); }, "'LIST' 00000004 'prts'"},
      {"odd time-slice without tags",
       [] {
         // One byte of type and two each for numerator and denominator make 5, so a single zero
         // follows as the pad.
         CNiffTimeSliceChunk slice;
         slice.SetType(2);
         slice.SetStartTimeNumerator(3);
         slice.SetStartTimeDenominator(8);
         return WrittenBytes(slice);
       },
       "'tmsl' 00000005 02 0003 0008 00"},
      {"pad stays after the last tag",
       [] {
         // The length is 5 fixed bytes + 6 + 2 = 13 (0D). The logical tag has its own pad inside
         // that count; the final zero is the chunk's pad and must move behind each tag that is
         // added.
         CNiffForm form(NiffId("NIFF"));
         auto* slice = form.AddTimeSliceChunk(form.Data());
         slice->SetType(1);
         form.AddLogicalPlacementTag(slice)->SetVertical(1);
         form.AddInvisibleTag(slice);
         return WrittenBytes(*slice);
       },
       "'tmsl' 0000000D 01 0000 0000 16 03 00 01 00 00 13 00 00"},
      {"INFO entry never given a text", [] { return WrittenBytes(CNiffInfoEntry(NiffId("IART"))); }, "'IART' 00000000"},
      {"INFO entry with odd text",
       [] {
         // The text is stored with its zero, giving length 5; the second 00 is the pad. An entry
         // without a text differs: it has length 0 and not even the terminating zero.
         CNiffInfoEntry entry(NiffId("INAM"));
         entry.SetText("Song");
         return WrittenBytes(entry);
       },
       "'INAM' 00000005 'Song' 00 00"},
      {"string table",
       [] {
         // An empty string still takes its zero: 3 + 1 = 4 bytes, already even, so no pad follows.
         CNiffStringTable table;
         table.AddString("ab", true);
         table.AddString("", true);
         return WrittenBytes(table);
       },
       "'stbl' 00000004 'ab' 00 00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.write().toHex(' '), Bytes(c.bytes).toHex(' ')) << c.name;
  }
}

// A chunk whose tags run past what one write gathers: every tag's bytes once, in the order added,
// and the pad after the last; the chunk's tag list gives them in the same order.
TEST(NiffChunkTree, ManyTagsAreWrittenInTheOrderAdded) {
  for (int count = 0; count <= 120; ++count) {  // every count up to two gatherings and more
    SCOPED_TRACE(count);
    CNiffForm form(NiffId("NIFF"));
    auto* slice = form.AddTimeSliceChunk(form.Data());
    slice->SetType(1);
    std::vector<const CNiffTag*> added;
    for (int i = 0; i < count; ++i) {
      // The three kinds differ in size (6, 6 and 2 bytes with id, size and pad), so tag boundaries
      // do not fall at regular distances in the output.
      if (i % 3 == 0) {
        auto* tag = form.AddAbsolutePlacementTag(slice);
        tag->SetHorizontal(i);
        tag->SetVertical(-i);
        added.push_back(tag);
      } else if (i % 3 == 1) {
        auto* tag = form.AddLogicalPlacementTag(slice);
        tag->SetHorizontal(i);
        added.push_back(tag);
      } else {
        added.push_back(form.AddInvisibleTag(slice));
      }
    }
    ASSERT_FALSE(form.OutOfMemory());
    std::vector<const CNiffTag*> listed;
    // Addresses are compared, so the list must give the very objects the builders returned, not
    // just equal tags.
    for (const CNiffTag& tag : slice->Tags()) listed.push_back(&tag);
    EXPECT_EQ(listed, added);

    // The explicit size is needed because the literal contains zeros, at which a plain C string
    // would end. The bytes are type 1 and a start time left at 0 and 0.
    QByteArray payload("\x01\0\0\0\0", 5);
    for (const CNiffTag* tag : added) {
      payload.append(char(tag->Id())).append(char(tag->DataSize()));
      payload.append(reinterpret_cast<const char*>(tag->Data()), tag->DataSize());
      // DataSize() leaves out the tag's pad, yet the pad counts in the chunk's length. Each tag
      // thus takes an even number of bytes and the payload stays odd: two tags give 5 + 6 + 6 =
      // 17.
      if (tag->DataSize() & 1) payload.append('\0');
    }
    QByteArray expected("tmsl");
    for (int shift = 24; shift >= 0; shift -= 8) expected.append(char((payload.size() >> shift) & 0xFF));
    expected.append(payload);
    if (payload.size() & 1) expected.append('\0');
    EXPECT_EQ(WrittenBytes(*slice).toHex(' '), expected.toHex(' '));
  }
}

TEST(NiffStringTable, StoresEqualStringsOnceAndKeepsThePadInItsParent) {
  CNiffForm form(NiffId("NIFF"));
  CNiffStringTable* table = form.AddStringTable();
  ASSERT_TRUE(table);
  const struct {
    const char* text;
    int32_t offset;
    uint32_t length;
  } cases[] = {
      {"ab", 0, 3}, {"c", 3, 5}, {"de", 5, 8}, {"ab", 0, 8}, {"", 8, 9}, {"", 8, 9}, {"AB", 9, 12},
  };
  // The rows build on one another. "de" starts at 5 because "ab" and "c" took 3 + 2 bytes; the
  // empty string gets its own zero at 8, and "AB" is stored anew because case counts.
  for (const auto& c : cases) {
    EXPECT_EQ(table->AddString(c.text, false), c.offset) << c.text;
    EXPECT_EQ(table->Length(), c.length) << c.text;
    // "setp" holds exactly the table: its header, its payload and its pad.
    EXPECT_EQ(form.Setup()->Length(), 4 + 8 + c.length + (c.length & 1)) << c.text;
  }
  EXPECT_EQ(table->Strings().size(), 5u);
  EXPECT_EQ(table->FindString("de"), 5);
  // Only whole strings match: "d" is not found although "de" starts with it.
  EXPECT_EQ(table->FindString("d"), -1);
}

TEST(NiffStringTable, NarrowOffsetsNeverPointPast32767) {
  CNiffStringTable table;
  const std::string filler(32767, 'x');  // with its zero the table is 32,768 bytes long
  ASSERT_EQ(table.AddString(filler, false), 0);
  // A repeat needs no new bytes, so it still gets offset 0 from a table that can take no further
  // narrow string.
  EXPECT_EQ(table.AddString(filler, false), 0);

  // A new string would start at 32,768: the 6a layout cannot refer to it.
  EXPECT_EQ(table.AddString("late", false), -1);
  EXPECT_EQ(table.Length(), 32768u);
  // The 6b layout stores it and reuses it.
  EXPECT_EQ(table.AddString("late", true), 32768);
  EXPECT_EQ(table.AddString("late", true), 32768);
  // Found only past the limit: the 6a layout does not get the unreachable offset.
  EXPECT_EQ(table.AddString("late", false), -1);
  // "late" with its zero adds 5 bytes to 32,768, once for all the calls above.
  EXPECT_EQ(table.Length(), 32773u);
}

TEST(NiffForm, ChunksWithoutParentGoToTheCurrentStaff) {
  CNiffForm form(NiffId("NIFF"));
  ASSERT_TRUE(form.AddPage());
  // An index of -1 stands for the current page, and below for the current system, so each level
  // must be made before the next.
  auto* system = form.AddSystem(-1);
  auto* staff = form.AddStaff(-1, -1);
  ASSERT_TRUE(system && staff);
  auto* header = form.AddStaffHeaderChunk();
  auto* clef = form.AddClefChunk();
  ASSERT_EQ(staff->Children().size(), 2u);
  EXPECT_EQ(staff->Children()[0].get(), header);
  EXPECT_EQ(staff->Children()[1].get(), clef);

  auto* second = form.AddStaff();
  form.AddBarlineChunk();
  EXPECT_EQ(second->Children().size(), 1u);
  EXPECT_EQ(staff->Children().size(), 2u);
  EXPECT_EQ(form.CurrentStaff(), 1);

  // A new page: nothing below it is current until a system and a staff are made.
  ASSERT_TRUE(form.AddPage());
  EXPECT_EQ(form.CurrentPage(), 1);
  EXPECT_EQ(form.CurrentSystem(), -1);
  EXPECT_EQ(form.CurrentStaff(), -1);
  EXPECT_EQ(form.AddNoteheadChunk(), nullptr);
  // The flag also reports an addition that had no parent to go to, not only a failed allocation.
  EXPECT_TRUE(form.OutOfMemory());

  // Explicit positions: a second system on the first page becomes current with its page.
  auto* late = form.AddSystem(0);
  ASSERT_TRUE(late);
  EXPECT_EQ(form.CurrentPage(), 0);
  EXPECT_EQ(form.CurrentSystem(), 1);
  auto* lateStaff = form.AddStaff(1, 0);
  EXPECT_EQ(form.CurrentStaffList(), lateStaff);
  EXPECT_EQ(form.Pages()[0].systems.size(), 2u);
  EXPECT_EQ(form.Pages()[0].page->Children().size(), 2u);
  // The form has two pages and the first has two systems, so 5 and 7 name nothing. Such a call
  // returns null and leaves the current staff as it was.
  EXPECT_EQ(form.AddStaff(5, 0), nullptr);
  EXPECT_EQ(form.AddSystem(7), nullptr);
  EXPECT_EQ(form.CurrentStaffList(), lateStaff);
}

TEST(NiffForm, FailedAdditionsLeaveTreeAndIndexAsTheyWere) {
  // Counted before the form exists, so the comparison after the block shows that destroying the
  // form releases all its chunks and tags.
  const long chunksBefore = CNiffChunk::LiveCount();
  const long tagsBefore = CNiffTag::LiveCount();
  {
    CNiffForm form(NiffId("FFIN"));
    // With a page, system and staff current, the additions below have their parents and can fail
    // only through the allocation.
    form.AddPage();
    form.AddSystem();
    form.AddStaff();
    CNiffRestChunk* rest = form.AddRestChunk();
    CNiffInfoEntry* entry = form.AddICOPEntry(form.AddInfoList());
    CNiffStringTable* strings = form.AddStringTable();
    ASSERT_TRUE(rest && entry && strings);
    ASSERT_FALSE(form.OutOfMemory());

    const struct {
      const char* name;
      unsigned allocations;       // the object, and the counter of its holder
      std::function<bool()> add;  // true when the addition reported success
    } cases[] = {
        {"list", 2, [&] { return form.AddFontsList() != nullptr; }},
        {"page", 2, [&] { return form.AddPage() != nullptr; }},
        {"system", 2, [&] { return form.AddSystem() != nullptr; }},
        {"staff", 2, [&] { return form.AddStaff() != nullptr; }},
        {"typed chunk", 2, [&] { return form.AddNoteheadChunk() != nullptr; }},
        {"tag", 2, [&] { return form.AddVoiceIdTag(rest) != nullptr; }},
        {"chunk-length table", 2, [&] { return form.AddChunkLengthTable6b() != nullptr; }},
        {"INFO entry", 2, [&] { return form.AddIARTEntry(form.Setup()) != nullptr; }},
        {"string", 1, [&] { return strings->AddString("new", false) >= 0; }},
        {"INFO text", 1, [&] { return entry->SetText("credit"); }},
    };
    // One snapshot serves all cases, since each failed addition has to leave the written form
    // unchanged.
    const QByteArray before = WrittenBytes(form);
    for (const auto& c : cases) {
      for (unsigned skip = 0; skip < c.allocations; ++skip) {
        SCOPED_TRACE(std::string(c.name) + " skip " + std::to_string(skip));
        // This is a copy of the index, not a reference, so it keeps the state from before the
        // failure.
        const auto pages = form.Pages();
        const int page = form.CurrentPage(), system = form.CurrentSystem(), staff = form.CurrentStaff();
        const long chunks = CNiffChunk::LiveCount(), tags = CNiffTag::LiveCount();
        // Fails each allocation of the addition in turn. For a page, skip 0 fails the object
        // itself; skip 1 lets the object be made and fails its holder's counter, so the object
        // must be released again.
        NiffFailAllocations(skip, 1);
        EXPECT_FALSE(c.add());
        // Disarmed before the checks, so that a failure the addition did not use up cannot strike
        // later calls.
        NiffFailAllocations(0, 0);
        EXPECT_EQ(WrittenBytes(form), before);
        EXPECT_EQ(CNiffChunk::LiveCount(), chunks);
        EXPECT_EQ(CNiffTag::LiveCount(), tags);
        EXPECT_EQ(form.CurrentPage(), page);
        EXPECT_EQ(form.CurrentSystem(), system);
        EXPECT_EQ(form.CurrentStaff(), staff);
        ASSERT_EQ(form.Pages().size(), pages.size());
        EXPECT_EQ(form.Pages().back().systems.size(), pages.back().systems.size());
        EXPECT_EQ(form.Pages().back().systems.back().staves.size(), pages.back().systems.back().staves.size());
      }
    }
    // Strings and INFO texts do not touch the flag; the builders do, and it stays set.
    EXPECT_TRUE(form.OutOfMemory());
    // The flag only records that something failed; it does not block later additions.
    ASSERT_TRUE(form.AddNoteheadChunk());
    EXPECT_TRUE(form.OutOfMemory());
    EXPECT_TRUE(WalkRiff(WrittenBytes(form)).errors.empty());
  }
  EXPECT_EQ(CNiffChunk::LiveCount(), chunksBefore);
  EXPECT_EQ(CNiffTag::LiveCount(), tagsBefore);
}

TEST(NiffForm, StringsAndTextsFailWithoutSettingTheFlag) {
  CNiffForm form(NiffId("NIFF"));
  CNiffStringTable* strings = form.AddStringTable();
  CNiffInfoEntry* entry = form.AddINAMEntry(form.AddInfoList());
  entry->SetText("Old");
  // Two failures are armed, one for the string and one for the text. Each call uses up one, so
  // nothing stays armed afterwards.
  NiffFailAllocations(0, 2);
  // The wide layout is asked for, so -1 can only come from the allocation and not from the offset
  // limit.
  EXPECT_EQ(strings->AddString("x", true), -1);
  EXPECT_FALSE(entry->SetText("New title"));
  EXPECT_EQ(strings->Length(), 0u);
  EXPECT_EQ(entry->Text(), "Old");
  EXPECT_FALSE(form.OutOfMemory());
}

TEST(NiffForm, ConstructionFailureSetsTheFlag) {
  NiffFailAllocations(2, 1);  // "setp" and its holder's counter are made, "data" is not
  CNiffForm form(NiffId("NIFF"));
  NiffFailAllocations(0, 0);
  // The constructor does not throw; callers have to look at the flag. Without "data" there is no
  // list to hold a page, so AddPage gives null too.
  EXPECT_TRUE(form.OutOfMemory());
  EXPECT_NE(form.Setup(), nullptr);
  EXPECT_EQ(form.Data(), nullptr);
  EXPECT_EQ(form.AddPage(), nullptr);
}

TEST(NiffForm, TagsOnlyGoOnTypedChunks) {
  CNiffForm form(NiffId("NIFF"));
  const long tags = CNiffTag::LiveCount();
  // Data() is a list chunk, which the parameter type accepts, so the refusal happens at run time.
  // It leaves no tag alive and sets the flag, as a failed allocation would.
  EXPECT_EQ(form.AddHeightTag(form.Data()), nullptr);
  EXPECT_EQ(form.AddHeightTag(nullptr), nullptr);
  EXPECT_EQ(CNiffTag::LiveCount(), tags);
  EXPECT_TRUE(form.OutOfMemory());
}

TEST(NiffChunkTree, WriteFailureThrows) {
  CNiffForm form(NiffId("NIFF"));
  QByteArray bytes;
  QBuffer readOnly(&bytes);
  readOnly.open(QIODevice::ReadOnly);
  // Even a form without content has its root and section headers to write, so the first write to
  // the read-only buffer fails.
  EXPECT_THROW(form.Write(readOnly), NiffWriteError);
}

TEST(NiffChunkPtr, SharesAndReleasesItsObjectOnce) {
  const long before = CNiffTag::LiveCount();
  {
    CNiffChunkPtr<CNiffTag> a(std::make_unique<CNiffInvisibleTag>());
    CNiffChunkPtr<CNiffTag> b(a);
    EXPECT_EQ(a.use_count(), 2);
    b = a;  // the same object: nothing changes
    EXPECT_EQ(a.use_count(), 2);
    CNiffChunkPtr<CNiffTag> c(std::make_unique<CNiffSmallSizeTag>());
    // b gives up its share of the first tag and joins c's. The first tag lives on through a, so
    // two tags are alive.
    b = c;
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(c.use_count(), 2);
    EXPECT_EQ(CNiffTag::LiveCount(), before + 2);
    // a was the last holder of the first tag, so that tag goes now; b and c still share the other
    // until the block ends.
    a.Release();
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(CNiffTag::LiveCount(), before + 1);
    CNiffChunkPtr<CNiffTag> empty;
    // An empty holder has no object to count, and copying it must give another empty one.
    CNiffChunkPtr<CNiffTag> copy(empty);
    EXPECT_EQ(copy.get(), nullptr);
  }
  EXPECT_EQ(CNiffTag::LiveCount(), before);
}
