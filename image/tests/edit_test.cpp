/*
 * Checks cropping, pasting, row doubling, inversion, row and column profiles and speckle removal
 * on small images. Bilevel pictures are drawn from text, '#' for black, run through one operation
 * and read back as text, so a failing case shows the picture itself. Grey images are filled byte
 * by byte. Image types that an operation does not take are checked by the return value and, in
 * some tests, also by the message caught in a MessageLog.
 */
#include <gtest/gtest.h>

#include "image/crop_paste.h"
#include "image/despeckle.h"
#include "image/invert.h"
#include "image/profiles.h"
#include "image/tests/test_images.h"

using Rows = std::vector<std::string>;

TEST(Crop, ClipsAndRecordsTheOffset) {
  ScopedImage source;
  Rows rows(10, std::string(100, '.'));
  rows[2][92] = rows[3][99] = '#';
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(source.get(), rows));
  SetImageXResolution(source.get(), 300);
  // Asks for 20 by 10 pixels from column 90, row 2 of a 100 by 10 page, so only 10 by 8 remain.
  ImageRecord* crop = ImgCrop(source.get(), 90, 2, 20, 10);
  ASSERT_NE(crop, nullptr);
  EXPECT_EQ(GetImageWidth(crop), 10);
  EXPECT_EQ(GetImageHeight(crop), 8);
  EXPECT_EQ(BilevelRows(crop)[0], "..#.......");
  EXPECT_EQ(BilevelRows(crop)[1], ".........#");
  EXPECT_EQ(GetImageXResolution(crop), 300);
  // The offset is what to add to a source position to get the crop's: the pixel at column 92 moves
  // to 92 - 90 = 2.
  EXPECT_EQ(crop->offsetX, -90);
  EXPECT_EQ(crop->offsetY, -2);
  ImgDelete(crop);

  EXPECT_EQ(ImgCrop(source.get(), 100, 0, 5, 5), nullptr) << "starts outside";
  EXPECT_EQ(ImgCrop(source.get(), -1, 0, 5, 5), nullptr);

  ScopedImage gray;
  ASSERT_EQ(CreateImage(gray.get(), 2, 5, IMAGE_GRAY), 0);
  for (int x = 0; x < 5; ++x) GetImageRow(gray.get(), 1)[x] = static_cast<uint8_t>(10 * x);
  ImageRecord* grayCrop = ImgCrop(gray.get(), 3, 1, 9, 9);
  ASSERT_NE(grayCrop, nullptr);
  EXPECT_EQ(GetImageType(grayCrop), IMAGE_GRAY);
  EXPECT_EQ(Gray(grayCrop, 0, 0), 30);
  EXPECT_EQ(Gray(grayCrop, 1, 0), 40);
  ImgDelete(grayCrop);
}

TEST(Paste, CopiesBitsBothWaysAndStaysInside) {
  ScopedImage destination;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(destination.get(), {"##########", "##########", "##########"}));
  ScopedImage piece;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(piece.get(), {"#..#", ".##."}));
  // White pixels of the piece overwrite too: its "#..#" clears columns 4 and 5 of the black row.
  ASSERT_EQ(ImgPasteRows(destination.get(), piece.get(), 3, 1), 0);
  EXPECT_EQ(BilevelRows(destination.get()), (Rows{"##########", "####..####", "###.##.###"}));
  // Only columns 8 and 9 of row 2 lie inside, so just the piece's leading "#." is copied.
  ASSERT_EQ(ImgPasteRows(destination.get(), piece.get(), 8, 2), 0) << "overhanging parts are left out";
  EXPECT_EQ(BilevelRows(destination.get()), (Rows{"##########", "####..####", "###.##.##."}));
  ScopedImage gray;
  ASSERT_EQ(CreateImage(gray.get(), 1, 1, IMAGE_GRAY), 0);
  EXPECT_EQ(ImgPasteRows(destination.get(), gray.get(), 0, 0), IMG_FAILURE);
}

TEST(Stretch, DoublesEveryRow) {
  ScopedImage source;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(source.get(), {"#..", ".#.", "..#"}));
  SetImageYResolution(source.get(), 100);
  ScopedImage tall;
  ASSERT_EQ(Stretch(tall.get(), source.get()), 0);
  EXPECT_EQ(BilevelRows(tall.get()), (Rows{"#..", "#..", ".#.", ".#.", "..#", "..#"}));
  EXPECT_EQ(tall.record.stretched, 1);
  // The resolution is taken over unchanged although the rows have doubled; the stretched flag is
  // what records the doubling.
  EXPECT_EQ(GetImageYResolution(tall.get()), 100);
}

TEST(Invert, BilevelWholeRowsGrayByValue) {
  ScopedImage bilevel;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(bilevel.get(), {"#.#"}));
  ASSERT_EQ(Invert(bilevel.get()), 0);
  EXPECT_EQ(BilevelRows(bilevel.get())[0], ".#.");
  // Three pixels occupy one byte of a 4-byte row, so byte 3 is pure padding.
  EXPECT_EQ(GetImageRow(bilevel.get(), 0)[3], 0xFF) << "padding inverted too";
  ScopedImage gray;
  ASSERT_EQ(CreateImage(gray.get(), 1, 2, IMAGE_GRAY), 0);
  // Pixel 0 is left as created, and its 255 after the inversion shows that it began at 0; 55
  // becomes 255 - 55 = 200.
  GetImageRow(gray.get(), 0)[1] = 55;
  ASSERT_EQ(Invert(gray.get()), 0);
  EXPECT_EQ(Gray(gray.get(), 0, 0), 255);
  EXPECT_EQ(Gray(gray.get(), 1, 0), 200);
  EXPECT_EQ(GetImageRow(gray.get(), 0)[2], 0) << "padding of a grey row stays";
  MessageLog log;
  ScopedImage colour;
  ASSERT_EQ(CreateImage(colour.get(), 1, 1, IMAGE_RGB24), 0);
  // Invert hands the refusal back to the caller, while ImgInvert returns 0 for the same image.
  EXPECT_EQ(Invert(colour.get()), IMG_UNSUPPORTED);
  EXPECT_EQ(ImgInvert(colour.get()), 0);
  EXPECT_TRUE(log.Contains("1 Invert: Image type not handled"));
}

TEST(Profiles, RowAndColumnCounts) {
  ScopedImage bilevel;
  ASSERT_NO_FATAL_FAILURE(DrawBilevel(bilevel.get(), {"#........#.", "##########.", "..........#"}));
  // VertHisto gives one count per row and HorzHisto one per column, here 3 and 11.
  int32_t* rows = VertHisto(bilevel.get());
  int32_t* columns = HorzHisto(bilevel.get());
  ASSERT_TRUE(rows && columns);
  EXPECT_EQ((std::vector<int32_t>(rows, rows + 3)), (std::vector<int32_t>{2, 10, 1}));
  EXPECT_EQ((std::vector<int32_t>(columns, columns + 11)), (std::vector<int32_t>{2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1}));
  ImgFreeMemory(rows);
  ImgFreeMemory(columns);

  ScopedImage gray;
  ASSERT_EQ(CreateImage(gray.get(), 3, 2, IMAGE_GRAY), 0);
  for (int y = 0; y < 3; ++y) std::fill_n(GetImageRow(gray.get(), y), 2, 255);
  // Grey profiles add up brightness: column 0 has 255 + 5 + 255 = 515 and row 1 has 5 + 255 = 260.
  GetImageRow(gray.get(), 1)[0] = 5;
  columns = HorzHisto(gray.get());
  rows = VertHisto(gray.get());
  EXPECT_EQ(columns[0], 515);
  EXPECT_EQ(columns[1], 255 * 3) << "a white column";
  EXPECT_EQ(rows[1], 260);
  ImgFreeMemory(rows);
  ImgFreeMemory(columns);

  MessageLog log;
  ScopedImage colour;
  ASSERT_EQ(CreateImage(colour.get(), 1, 1, IMAGE_RGB24), 0);
  EXPECT_EQ(VertHisto(colour.get()), nullptr);
  EXPECT_TRUE(log.Contains("1 VertHisto: Image type not supported"));
}

TEST(Despeckle, WindowRules) {
  // Away from the border, a pixel goes when the window reaching two pixels to each side holds
  // three or fewer others. In the short line, column 2 sees columns 1, 3 and 4 and goes, while
  // column 3 sees four others and stays; the end pixels lie in the border and are kept. Counting
  // must use the source: with column 2 already cleared, column 3 would see only three.
  const struct {
    const char* name;
    Rows before;
    Rows after;
  } cases[] = {
      {"isolated pixel", {".......", ".......", ".......", "...#...", ".......", ".......", "......."},
       {".......", ".......", ".......", ".......", ".......", ".......", "......."}},
      {"touching pair", {".......", ".......", ".......", "...##..", ".......", ".......", "......."},
       {".......", ".......", ".......", ".......", ".......", ".......", "......."}},
      {"three blocks reach the outer ring only",
       {"...........", ".###...###.", ".###...###.", ".###...###.", "...........", ".....#.....",
        "...........", ".###.......", ".###.......", ".###.......", "..........."},
       {"...........", ".###...###.", ".###...###.", ".###...###.", "...........", "...........",
        "...........", ".###.......", ".###.......", ".###.......", "..........."}},
      {"four neighbours keep the centre", {".......", ".......", "..#.#..", "...#...", "..#.#..", ".......", "......."},
       {".......", ".......", "..#.#..", "...#...", "..#.#..", ".......", "......."}},
      {"a short line loses the pixels with three or fewer in their window",
       {".......", ".......", ".......", ".#####.", ".......", ".......", "......."},
       {".......", ".......", ".......", ".#.#.#.", ".......", ".......", "......."}},
      {"border: corners examined, edges kept", {"#..#..#", ".......", ".......", "#......", ".......", ".......", "...#..."},
       {"...#...", ".......", ".......", "#......", ".......", ".......", "...#..."}},
  };
  for (const auto& c : cases) {
    ScopedImage source;
    ASSERT_NO_FATAL_FAILURE(DrawBilevel(source.get(), c.before));
    ScopedImage clean;
    ASSERT_EQ(Despeckle(clean.get(), source.get()), 0) << c.name;
    EXPECT_EQ(BilevelRows(clean.get()), c.after) << c.name;
    EXPECT_EQ(BilevelRows(source.get()), c.before) << "source untouched: " << c.name;
  }
  MessageLog log;
  ScopedImage gray;
  ASSERT_EQ(CreateImage(gray.get(), 5, 5, IMAGE_GRAY), 0);
  ScopedImage none;
  EXPECT_EQ(Despeckle(none.get(), gray.get()), IMG_UNSUPPORTED);
  EXPECT_TRUE(log.Contains("1 Despeckle: Image type not supported"));
}
