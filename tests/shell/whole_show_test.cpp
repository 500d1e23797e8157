// The whole show in real time, as a viewer sees it: started from the prompt
// and left alone, it plays every scene in order on the music and ends by
// itself with the closing line. Pictures are judged from the window's pixels.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_runner.h"
#include "tests/support/work_dir.h"
#include "tests/support/x11_grab.h"

namespace fs = std::filesystem;
using test_support::rgb_image;

namespace {

// What a viewer would call the picture on screen.
enum class scene { other, grey_lettering, caption_card, photograph, flames, poem, white_card };

const char* name_of(scene s) {
    switch (s) {
        case scene::other: return "other";
        case scene::grey_lettering: return "grey lettering on black";
        case scene::caption_card: return "caption over the logo card";
        case scene::photograph: return "photograph";
        case scene::flames: return "grey flames";
        case scene::poem: return "poem";
        case scene::white_card: return "white card";
    }
    return "?";
}

struct tally {
    int pixels = 0, nonblack = 0, colourful = 0, white = 0, brown = 0, warm_white = 0;
    double share(int n) const { return pixels ? double(n) / pixels : 0; }
};

// Counts over the rows [y0, y1) of the 320x200 picture, sampled at the middle
// of each of its pixels in the window (the picture fills a 4:3 window).
tally count(const rgb_image& img, int y0, int y1) {
    tally t;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < 320; ++x) {
            const auto* p = img.at((2 * x + 1) * img.width / 640, (2 * y + 1) * img.height / 400);
            const int r = p[0], g = p[1], b = p[2];
            const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
            ++t.pixels;
            t.nonblack += hi > 24;
            t.colourful += hi - lo > 40;
            t.white += lo > 200;
            // The poem's paper (10, 7, 3) and ink (63, 63, 57) on the 6-bit scale.
            t.brown += std::abs(r - 40) <= 4 && std::abs(g - 28) <= 4 && std::abs(b - 12) <= 4;
            t.warm_white += r > 245 && g > 245 && b > 215 && b < 240;
        }
    }
    return t;
}

scene classify(const rgb_image& img) {
    const tally all = count(img, 0, 200);
    const tally top = count(img, 0, 64);
    const tally upper = count(img, 0, 100);
    const tally lower = count(img, 133, 200);
    const tally base = count(img, 150, 200);
    if (all.share(all.white) > 0.5) return scene::white_card;
    if (all.share(all.brown) > 0.15 && all.warm_white > 100) return scene::poem;
    if (all.share(all.colourful) > 0.3) return scene::photograph;
    if (lower.colourful > 300 && upper.white > 50 && upper.colourful == 0) return scene::caption_card;
    if (top.nonblack == 0 && all.colourful == 0 && base.share(base.nonblack) > 0.1) return scene::flames;
    if (all.colourful == 0 && all.nonblack > 150 && all.share(all.nonblack) < 0.4) return scene::grey_lettering;
    return scene::other;
}

struct sighting {
    double at_s;
    scene what;
};

TEST(WholeShow, PlaysEverySceneInOrderAndEndsByItself) {
    const test_support::work_dir work("dzd-show");
    const fs::path& dir = work.path;
    fs::copy_file(DZD_MODULE, dir / "vaeaerae.xm");
    test_support::pty_process p({DZD_PROGRAM}, dir);
    ASSERT_TRUE(p.wait_for_output("hit anykey (or press ESC) !", 20000)) << p.output();
    p.write(" ");
    const auto start = std::chrono::steady_clock::now();
    const unsigned long window = test_support::find_window("Doridaduzadi", 20000);
    ASSERT_NE(window, 0ul);

    std::vector<sighting> seen;
    int status = -1;
    rgb_image img;
    while ((status = p.wait_exit(0)) == -1) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_LT(t, 300.0) << "the show did not end by itself";
        if (test_support::grab_window(window, img) && img.width >= 320 && img.height >= 200) {
            const scene s = classify(img);
            if (seen.empty() || seen.back().what != s) seen.push_back({t, s});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double length_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string story;
    for (const auto& s : seen) story += "  " + std::to_string(s.at_s).substr(0, 6) + " s  " + name_of(s.what) + "\n";
    std::printf("show length %.1f s; scenes seen:\n%s", length_s, story.c_str());

    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string out = p.output();
    EXPECT_NE(out.find("- miksi teit sen ? , "), std::string::npos);

    // Each scene is first seen after the one before it.
    const scene order[] = {scene::grey_lettering, scene::caption_card,   scene::photograph, scene::flames,
                           scene::poem,           scene::grey_lettering, scene::white_card};
    std::size_t from = 0;
    for (scene wanted : order) {
        while (from < seen.size() && seen[from].what != wanted) ++from;
        ASSERT_LT(from, seen.size()) << "never saw " << name_of(wanted) << " in its place:\n" << story;
        ++from;
    }
}

}  // namespace
