#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/png_file.h"
#include "support/frames.h"
#include "support/lab_process.h"

namespace pokoran {
namespace {

namespace fs = std::filesystem;

int RunLab(const std::string& arguments, std::string& out) {
    return testing::RunLab(arguments, out, false);
}

platform::Surface ReadPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << path;
    platform::Surface picture(static_cast<int>(image.width), static_cast<int>(image.height));
    for (std::size_t p = 0; p < picture.Pixels().size(); ++p) {
        picture.Pixels()[p] = rgb[3 * p] | (rgb[3 * p + 1] << 8) | (rgb[3 * p + 2] << 16);
    }
    return picture;
}

class FrameShots : public ::testing::Test {
  protected:
    void SetUp() override {
        directory_ = fs::temp_directory_path() /
                     ("pokoran-shots-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }
    std::string Path(const std::string& name) const { return (directory_ / name).string(); }

    fs::path directory_;
};

TEST_F(FrameShots, ShotsAreTheShownFramesAndLeaveTheTraceAlone) {
    const std::string script = std::string(POKORAN_TEST_DATA_DIR) + "/menu_tour.replay";
    std::string plain;
    ASSERT_EQ(RunLab("replay " + script + " --trace", plain), 0);
    std::string withShots;
    ASSERT_EQ(RunLab("replay " + script + " --trace --shot 4 " + Path("play.png") + " --shot 8 " +
                         Path("password.png") + " --shot 8 " + Path("again.png"),
                     withShots),
              0);
    EXPECT_EQ(withShots, plain);

    platform::Surface play, password;
    testing::ReplayFrames(testing::ReadTestData("menu_tour.replay"), [&](const auto& f) {
        if (f.Tick == 4)
            play = f.Shown;
        if (f.Tick == 8)
            password = f.Shown;
    });
    EXPECT_EQ(ReadPng(Path("play.png")).Pixels(), play.Pixels());
    EXPECT_EQ(ReadPng(Path("password.png")).Pixels(), password.Pixels());
    EXPECT_EQ(ReadPng(Path("again.png")).Pixels(), password.Pixels());
    EXPECT_EQ(ReadPng(Path("play.png")).Width(), 320);
}

TEST_F(FrameShots, FramesDirectoryGetsEveryDrawnFrameAndALateShotFails) {
    const std::string script = std::string(POKORAN_TEST_DATA_DIR) + "/menu_rows.replay";
    std::string out;
    ASSERT_EQ(RunLab("replay " + script + " --frames " + Path("frames"), out), 0);
    int drawn = 0;
    testing::ReplayFrames(testing::ReadTestData("menu_rows.replay"), [&](const auto& f) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/%08lld.png", static_cast<long long>(f.Tick));
        if (!f.Report.DrawsFrame) {
            EXPECT_FALSE(fs::exists(Path(name))) << name;  // the draw tick shows nothing new
            return;
        }
        ++drawn;
        EXPECT_EQ(ReadPng(Path(name)).Pixels(), f.Shown.Pixels()) << name;
    });
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("frames")), fs::directory_iterator()),
              drawn);

    EXPECT_EQ(RunLab("replay " + script + " --shot 12 " + Path("late.png"), out), 1);
    EXPECT_FALSE(fs::exists(Path("late.png")));
    EXPECT_EQ(RunLab("replay " + script + " --shot x " + Path("bad.png"), out), 2);
}

TEST(PngFile, AnUnwritablePathIsReportedWithItsName) {
    try {
        platform::WritePng("/nonexistent-directory/frame.png", platform::Surface(4, 4));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent-directory/frame.png"),
                  std::string::npos);
    }
}

TEST(PngFile, RgbaKeepsTheOpacityAndRgbStaysWithoutAlpha) {
    platform::Surface picture(3, 2);
    picture.Fill(0x00336699);
    picture.SetPixel(1, 1, platform::Red);
    const std::vector<std::uint8_t> opacity = {0, 128, 255, 255, 255, 0};
    const fs::path directory =
        fs::temp_directory_path() / ("pokoran-png-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    platform::WritePngWithAlpha((directory / "rgba.png").string(), picture, opacity);
    platform::WritePng((directory / "rgb.png").string(), picture);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, (directory / "rgba.png").c_str()), 0);
    EXPECT_NE(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr), 0);
    for (std::size_t p = 0; p < opacity.size(); ++p) {
        EXPECT_EQ(rgba[4 * p + 3], opacity[p]) << p;
        const platform::Colour colour =
            rgba[4 * p] | (rgba[4 * p + 1] << 8) | (rgba[4 * p + 2] << 16);
        EXPECT_EQ(colour, picture.Pixels()[p]) << p;
    }

    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, (directory / "rgb.png").c_str()), 0);
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    png_image_free(&image);
    EXPECT_EQ(ReadPng((directory / "rgb.png").string()).Pixels(), picture.Pixels());
    EXPECT_THROW(platform::WritePngWithAlpha((directory / "short.png").string(), picture,
                                             std::vector<std::uint8_t>(5, 255)),
                 std::invalid_argument);
    fs::remove_all(directory);
}

TEST(Surface, OnlyTheGroundReachingTheEdgeBecomesTransparent) {
    // A ring of red around one ground pixel, with ground all around it.
    const char* rows[] = {
        ".....", ".RRR.", ".R.R.", ".RRR.", "....R",
    };
    platform::Surface picture(5, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            picture.SetPixel(x, y, rows[y][x] == 'R' ? platform::Red : platform::Aqua);
        }
    }
    const std::vector<std::uint8_t> opacity = platform::OpacityAround(picture, platform::Aqua);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool around = rows[y][x] == '.' && !(x == 2 && y == 2);
            EXPECT_EQ(opacity[y * 5 + x], around ? 0 : 255) << x << "," << y;
        }
    }
    EXPECT_TRUE(platform::OpacityAround(platform::Surface(), platform::Aqua).empty());
}

}  // namespace
}  // namespace pokoran
