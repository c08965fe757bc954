#include <gtest/gtest.h>

#include "support/frames.h"

namespace pokoran::platform {
namespace {

using pokoran::testing::CountColour;
using pokoran::testing::SameRegion;
using pokoran::testing::SharedPainter;

TEST(ImageList, DecodesThePicturesInTheGamesColourOrder) {
    const ImageList& images = SharedPainter().Images;
    ASSERT_EQ(images.Count(), 3);
    EXPECT_EQ(images.PatternCount(0), 2);
    EXPECT_EQ(images.PatternCount(1), 10);
    EXPECT_EQ(images.PatternCount(2), 6);
    // Key colours read back as the game writes them, 0x00BBGGRR: aqua windows, lime ground.
    EXPECT_EQ(images[Pictures::Board].KeyColour, Aqua);
    EXPECT_EQ(images[Pictures::Board].Picture.Pixel(50, 150), Aqua);
    EXPECT_EQ(images[Pictures::Board].Picture.Pixel(320 + 180, 100), Aqua);
    EXPECT_EQ(images[Pictures::Lamps].KeyColour, Lime);
    EXPECT_EQ(images[Pictures::Lamps].Picture.Pixel(0, 0), Lime);
    EXPECT_FALSE(images[Pictures::Reels].Transparent);
    // The reel ground: red 102, green 153, blue 255.
    EXPECT_EQ(images[Pictures::Reels].Picture.Pixel(1, 1), 0xFF9966u);
}

TEST(ImageList, PatternsAreCutRowByRowAndKeyColourIsLeftOut) {
    const ImageList& images = SharedPainter().Images;
    constexpr Colour ground = 0x123456;
    Surface target(320, 240);
    target.Fill(ground);
    images.Draw(target, Pictures::Board, 1, 0, 0);
    // The three windows keep what lay under them; everything else is the bright board.
    EXPECT_EQ(CountColour(target, {30, 89, 55, 141}, ground), 55 * 141);
    EXPECT_EQ(CountColour(target, {94, 89, 55, 141}, ground), 55 * 141);
    EXPECT_EQ(CountColour(target, {158, 89, 56, 141}, ground), 56 * 141);
    EXPECT_EQ(CountColour(target, {0, 0, 320, 240}, ground), (55 + 55 + 56) * 141);
    EXPECT_TRUE(SameRegion(target, {0, 0, 320, 89}, images[Pictures::Board].Picture, 320, 0));

    // Lamp pattern 3 is the fourth 26-pixel cell; the reel item is copied whole.
    Surface lamp(26, 20);
    lamp.Fill(ground);
    images.Draw(lamp, Pictures::Lamps, 3, 0, 0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 26; ++x) {
            const Colour source = images[Pictures::Lamps].Picture.Pixel(78 + x, y);
            ASSERT_EQ(lamp.Pixel(x, y), source == Lime ? ground : source);
        }
    }
    Surface symbol(50, 40);
    images.Draw(symbol, Pictures::Reels, 5, 0, 0);
    EXPECT_TRUE(SameRegion(symbol, {0, 0, 50, 40}, images[Pictures::Reels].Picture, 250, 0));
}

TEST(ImageList, KeyedDrawingClipsLikeTheSurfacesKeyedCopy) {
    const ImageList& images = SharedPainter().Images;
    struct Case {
        int Item, Pattern, X, Y;
    };
    const Case cases[] = {{0, 1, 0, 0},     {0, 0, -7, -5},  {0, 1, 300, 230},
                          {0, 0, 319, 239}, {1, 3, -20, 10}, {1, 9, 3, 229},
                          {1, 0, 320, 0},   {1, 4, 0, 240},  {1, 7, -26, 0}};
    for (const Case& c : cases) {
        const ImageList::Item& it = images[c.Item];
        const int columns = it.Picture.Width() / it.PatternWidth;
        const Rect source{(c.Pattern % columns) * it.PatternWidth,
                          (c.Pattern / columns) * it.PatternHeight, it.PatternWidth,
                          it.PatternHeight};
        Surface expected(320, 240);
        expected.Fill(0x123456);
        Surface drawn = expected;
        expected.CopyKeyed(it.Picture, source, c.X, c.Y, it.KeyColour);
        images.Draw(drawn, c.Item, c.Pattern, c.X, c.Y);
        EXPECT_EQ(drawn.Pixels(), expected.Pixels())
            << "item " << c.Item << " pattern " << c.Pattern << " at " << c.X << ", " << c.Y;
    }
}

TEST(ImageList, APatternOrItemBeyondTheLastDrawsNothing) {
    const ImageList& images = SharedPainter().Images;
    struct Case {
        int Item, Pattern;
    };
    const Case cases[] = {{0, 2}, {1, 10}, {2, 6}, {2, -1}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        Surface target(60, 60);
        target.Fill(0x123456);
        images.Draw(target, c.Item, c.Pattern, 0, 0);
        EXPECT_EQ(CountColour(target, {0, 0, 60, 60}, 0x123456), 3600)
            << "item " << c.Item << " pattern " << c.Pattern;
    }
}

}  // namespace
}  // namespace pokoran::platform
