// tests/assets/builder_test.cpp: the datafile builder: repeatable output, an index list
// that matches Allegro's own tools, and refusal of artwork the show cannot use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/assets/file_bytes.h"
#include "tools/datafile/show_datafile.h"
#include "tools/font/fontti.h"

namespace {

namespace fs = std::filesystem;
using datafile::bytes;

// Gives the file's bytes back as a string, unchanged, so the two generated data.h headers can be
// compared character for character.
std::string read_text(const fs::path& path) {
    const bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

// Runs a command and gives back its standard output; fails the test on a non-zero status.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    // When popen cannot start the command, this throws rather than reading from a null stream, so
    // the test stops with an exception.
    if (p == nullptr) throw std::runtime_error("cannot run " + command);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    // The status is checked only after all output has been read. A failing command still gives
    // back what it printed, and EXPECT_EQ marks the test failed without stopping it.
    EXPECT_EQ(status, 0) << command;
    return out;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The name carries the process id, so separate test processes get separate directories.
        // Tests in one process reuse the same name, and TearDown removes the whole tree so the
        // next test starts from nothing.
        dir = fs::temp_directory_path() / ("dzd-builder-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

using Builder = ScratchDir;

TEST_F(Builder, TwoRunsWriteTheSameBytesAsTheBuild) {
    for (const char* run_name : {"a", "b"}) {
        fs::create_directories(dir / run_name);
        run(std::string(BUILD_DATAFILE) + " " + (dir / run_name / "doridaduzadi.dat").string() + " " +
            (dir / run_name / "data.h").string());
    }
    const bytes a = read_file(dir / "a" / "doridaduzadi.dat");
    ASSERT_EQ(a.size(), 910349u);  // "slh." and the 910345-byte datafile
    EXPECT_TRUE(a == read_file(dir / "b" / "doridaduzadi.dat"));
    // Beyond the two runs agreeing with each other, the first must equal the files the build
    // itself produced.
    EXPECT_TRUE(a == read_file(DZD_DATAFILE));
    EXPECT_EQ(read_text(dir / "a" / "data.h"), read_text(dir / "b" / "data.h"));
    EXPECT_EQ(read_text(dir / "a" / "data.h"), read_text(DZD_INDEX_HEADER));
}

// Allegro's dat tool writes the index list for the same datafile; ours must
// define the same names with the same numbers, plus the grabber's info object.
TEST_F(Builder, IndexHeaderAgreesWithAllegrosDatTool) {
    fs::copy_file(DZD_DATAFILE, dir / "copy.dat");
    // dat's listing goes to /dev/null; only the header it writes with -h is compared.
    run(std::string(DAT_TOOL) + " " + (dir / "copy.dat").string() + " -h " + (dir / "dat.h").string() + " > /dev/null");
    std::vector<std::string> expected = lines_starting(read_text(dir / "dat.h"), "#define ");
    ASSERT_EQ(expected.size(), 26u);
    // dat's 26 defines cover indices 0 to 25, and the builder's header adds one more, the info
    // object at 26, as the last line.
    expected.push_back("#define GrabberInfo                      26       /* info */");
    EXPECT_EQ(lines_starting(read_text(DZD_INDEX_HEADER), "#define "), expected);
}

TEST(DatTool, ListsThePlainDatafile) {
    const std::string listing = run(std::string(DAT_TOOL) + " -l " + DZD_DATAFILE);
    const std::vector<std::string> objects = lines_starting(listing, "- ");
    // dat keeps the grabber's info object to itself and lists the other 26
    ASSERT_EQ(objects.size(), 26u);
    // The first, eighth and last entries show that dat lists the objects sorted by name.
    EXPECT_EQ(objects.front(), "- BMP  - CIMG1                        - bitmap (320x200, 8 bit)");
    EXPECT_EQ(objects[7], "- FONT - FONTTI                       - color font, 1 range, 224 glyphs");
    EXPECT_EQ(objects.back(), "- PAL  - PAL5                         - Palette");
}

// A stand-in for the art: every picture and palette by name, all zeros.
artwork plain_artwork() {
    artwork a;
    for (const char* n : {"CIMG1", "CIMG2", "CIMG3", "IIMG1", "IIMG2", "IIMG3", "IIMG4", "IMG1", "IMG2", "IMG3", "IMG4",
                          "IMG5", "IMG6"})
        a.pictures.push_back({n, std::vector<unsigned char>(320 * 200, 0)});
    for (const char* n :
         {"CPAL1", "CPAL2", "CPAL3", "FIRE", "IPAL1", "IPAL2", "IPAL3", "IPAL4", "PAL1", "PAL3", "PAL4", "PAL5"})
        a.palettes.push_back({n, {}});
    return a;
}

std::vector<datafile::glyph> plain_font() {
    std::vector<datafile::glyph> glyphs;
    for (int code = 32; code <= 255; ++code)
        glyphs.push_back({fontti::cell_width(code), 29, std::vector<unsigned char>(fontti::cell_width(code) * 29)});
    return glyphs;
}

TEST(ShowObjects, SortsByNameAndEndsWithTheInfoObject) {
    artwork a = plain_artwork();
    // Swapping the first and last pictures puts them out of name order, so the test checks that
    // show_objects sorts its input.
    std::swap(a.pictures.front(), a.pictures.back());  // the order given does not matter
    const auto objects = datafile::show_objects(a, plain_font());
    // 13 pictures, 12 palettes, the font and the info object make 27.
    ASSERT_EQ(objects.size(), 27u);
    // The loop compares neighbours up to objects[size - 2], so the info object at the end is left
    // out of the name-order check.
    for (std::size_t i = 1; i + 1 < objects.size(); ++i)
        EXPECT_LT(datafile::name_of(objects[i - 1]), datafile::name_of(objects[i]));
    EXPECT_EQ(datafile::name_of(objects.back()), "GrabberInfo");
    EXPECT_EQ(datafile::plain_file(objects).size(), 910349u);
}

TEST(ShowObjects, RefusesArtworkTheShowCannotUse) {
    struct fault {
        const char* what;
        void (*spoil)(artwork&, std::vector<datafile::glyph>&);
    };
    const fault faults[] = {
        {"a picture missing", [](artwork& a, auto&) { a.pictures.pop_back(); }},
        {"a palette renamed", [](artwork& a, auto&) { a.palettes[0].name = "PAL2"; }},
        {"a picture twice", [](artwork& a, auto&) { a.pictures.push_back(a.pictures[0]); }},
        {"a picture of the wrong size", [](artwork& a, auto&) { a.pictures[3].pixels.resize(320 * 199); }},
        {"a component above 63", [](artwork& a, auto&) { a.palettes[2].rgb[700] = 64; }},
        {"a glyph missing", [](artwork&, auto& f) { f.pop_back(); }},
        {"a glyph of the wrong size", [](artwork&, auto& f) { f[10].pixels.pop_back(); }},
    };
    for (const fault& f : faults) {
        // Each fault starts from fresh artwork and a fresh font, so only its own change is present
        // when show_objects must throw.
        artwork a = plain_artwork();
        std::vector<datafile::glyph> font = plain_font();
        f.spoil(a, font);
        EXPECT_THROW(datafile::show_objects(a, font), std::invalid_argument) << f.what;
    }
}

}  // namespace
