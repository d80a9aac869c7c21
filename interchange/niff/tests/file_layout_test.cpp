/*
 * Builds a small one-part file for each file kind and checks the written bytes against what sets
 * the kinds apart: form type, version, part length and credit prefix. BuildSmallFile makes the
 * form from a kind's description, and the test walks the result. Sections appear in the order they
 * were added, so the sequence of Add calls in BuildSmallFile is itself what the order check tests.
 */
#include <gtest/gtest.h>

#include "interchange/niff/niff_file_kind.h"
#include "interchange/niff/niff_form.h"
#include "interchange/niff/tests/niff_test_util.h"
#include "interchange/niff/tests/riff_walker.h"

namespace {

// A one-part file of the given kind, built in the order the export follows.
QByteArray BuildSmallFile(const NiffFileKindInfo& kind) {
  CNiffForm form(kind.formType);
  kind.wide ? form.AddChunkLengthTable6b() : form.AddChunkLengthTable6a();
  CNiffInformationChunk* info = form.AddInformationChunk(form.Setup());
  info->SetVersion(kind.version);
  info->SetProgramType(2);
  CNiffListChunk* parts = form.AddPartsList();
  // The table must exist before the part gets its names, which are stored as offsets into it.
  CNiffStringTable* strings = form.AddStringTable();
  // The layout and the flag given to AddString have to agree: the 6b chunk takes wide offsets, the
  // other one only those up to 32,767.
  if (kind.wide) {
    auto* part = form.AddPartDescriptionChunk6b(parts);
    part->SetName(strings->AddString("Flute", true));
    part->SetAbbreviation(strings->AddString("Fl.", true));
  } else {
    auto* part = form.AddPartDescriptionChunk(parts);
    part->SetName(strings->AddString("Flute", false));
    part->SetAbbreviation(strings->AddString("Fl.", false));
  }
  form.AddFontsList();
  CNiffListChunk* credits = form.AddInfoList();
  form.AddICOPEntry(credits)->SetText(std::string(kind.icopPrefix) + kNiffConverterCredit);
  form.AddIENGEntry(credits)->SetText(kNiffEngineeringCredit);
  form.AddISFTEntry(credits)->SetText(kNiffSoftwareName);
  form.AddPage();
  form.AddPageHeaderChunk();
  EXPECT_EQ(form.AddPageHeaderChunk(), nullptr);  // no staff is current yet
  return WrittenBytes(form);
}

}  // namespace

TEST(NiffFileLayout, EachKindHasItsHeaderSectionsAndOffsetWidth) {
  const struct {
    NiffFileKind kind;
    const char* formType;
    const char* version;
    uint32_t partLength;
    const char* icop;
  } cases[] = {
      {NiffFileKind::Niff6b, "NIFF", "'6b' 000000000000", 14, "NIFF conversion: "},
      {NiffFileKind::Niff6a, "NIFF", "'6a' 000000000000", 10, "NIFF conversion: "},
      {NiffFileKind::Ffin, "FFIN", "'1.0' 0000000000", 10, "FFIN conversion: "},
  };
  for (const auto& c : cases) {
    const NiffFileKindInfo& kind = NiffFileKindOf(c.kind);
    SCOPED_TRACE(kind.version);
    const QByteArray bytes = BuildSmallFile(kind);
    const RiffWalk walk = WalkRiff(bytes);
    ASSERT_TRUE(walk.errors.empty());

    EXPECT_EQ(bytes.left(4), "RIFX");
    EXPECT_EQ(ReadBigEndian32(bytes, 4), static_cast<uint32_t>(bytes.size() - 8));
    EXPECT_EQ(bytes.mid(8, 4), c.formType);

    // "setp" at offset 12, "data" right after it and last.
    ASSERT_EQ(walk.root.children.size(), 2u);
    const RiffNode& setup = walk.root.children[0];
    // The root's id, length and form type take 4 bytes each, so its first child starts at 12.
    EXPECT_EQ(setup.offset, 12u);
    EXPECT_EQ(setup.listType, "setp");
    EXPECT_EQ(walk.root.children[1].listType, "data");
    std::string order;
    for (const RiffNode& child : setup.children) order += (child.id == "LIST" ? child.listType : child.id) + ",";
    EXPECT_EQ(order, "clt ,nnfo,prts,stbl,fnts,INFO,");
    // The two name offsets take 4 bytes each in the wide layout and 2 in the narrow one, hence 14
    // against 10.
    EXPECT_EQ(setup.children[2].children.at(0).length, c.partLength);

    EXPECT_EQ(setup.children[1].payload.left(8), Bytes(c.version));
    const RiffNode& clt = setup.children[0];
    // Each entry is 8 bytes: a 4-byte chunk id and a 4-byte length.
    for (qsizetype at = 0; at < clt.payload.size(); at += 8) {
      if (clt.payload.mid(at, 4) == "part") {
        EXPECT_EQ(ReadBigEndian32(clt.payload, static_cast<size_t>(at + 4)), c.partLength);
      }
    }

    // The part's abbreviation offset, read with the width of the layout, finds its text.
    const QByteArray& part = setup.children[2].children[0].payload;
    // The wide offset is the 4 bytes at 6. The narrow one is the 2 bytes at 4, so reading from 2
    // and masking keeps just those. "Flute" and its zero fill 0 to 5, so both layouts give 6.
    const uint32_t abbreviation = c.partLength == 14 ? ReadBigEndian32(part, 6) : ReadBigEndian32(part, 2) & 0xFFFF;
    const QByteArray& table = setup.children[3].payload;
    // The size of 4 includes the terminating zero in the comparison.
    EXPECT_EQ(table.mid(abbreviation).left(4), QByteArray("Fl.\0", 4));

    const RiffNode& icop = setup.children[5].children[0];
    EXPECT_EQ(icop.id, "ICOP");
    EXPECT_TRUE(icop.payload.startsWith(c.icop));
  }
  // A NIFF 6a file and an FFIN file share their chunk-length table.
  const RiffWalk narrow = WalkRiff(BuildSmallFile(NiffFileKindOf(NiffFileKind::Niff6a)));
  const RiffWalk ffin = WalkRiff(BuildSmallFile(NiffFileKindOf(NiffFileKind::Ffin)));
  EXPECT_EQ(narrow.root.children[0].children[0].payload, ffin.root.children[0].children[0].payload);
}
