/*
 * Checks how a label's change is recorded, sampled over time, and dropped from a map, and how git
 * rows are cut into segments. The timed tests share a manual clock, so each sample falls at an
 * exact point of the 240 ms transition. Labels are filled directly or through row_label_set, then
 * read back through row_label_frame; nothing is drawn.
 */
#include "quorv-app/view/row_labels.h"

#include <chrono>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Takes the texts as they are, without the display-safe step, so expected values must spell out
// the replaced characters.
std::vector<LabelSegment> segments(std::initializer_list<const char*> texts)
{
    std::vector<LabelSegment> out;
    for (const char* text : texts)
        out.push_back({text});
    return out;
}

// The context points at the fixture's own clock, so advancing that clock moves the animations
// sampled through the context.
class RowLabels : public ::testing::Test {
protected:
    RowLabels()
    {
        context.clock = &clock;
        context.platform_window = true;
    }
    core::ManualClock clock;
    AnimationContext context;
};

TEST_F(RowLabels, ALabelAtRestReadsWhole)
{
    RowLabel label;
    label.current = segments({"src", "main.cpp"});
    label.width = 80;
    const LabelFrame frame = row_label_frame(context, label);
    EXPECT_TRUE(frame.previous.empty());
    EXPECT_EQ(frame.prefix, 2U);
    EXPECT_EQ(frame.width, 80);
    EXPECT_EQ(frame.previous_alpha, 0);
    EXPECT_EQ(frame.current_alpha, 1);
    EXPECT_EQ(frame.progress, 1);
}

TEST_F(RowLabels, OldTailFadesFirstAndNewTailLast)
{
    RowLabel label;
    // The "z" ends both readings but at different positions, and only leading matches count, so
    // the prefix is 1.
    label.current = segments({"a", "\u2026", "z"});
    label.width = 40;
    ASSERT_TRUE(row_label_set(context, label, segments({"a", "b", "c", "z"}), 90, true));
    ASSERT_TRUE(label.previous);

    LabelFrame frame = row_label_frame(context, label);
    EXPECT_EQ(frame.prefix, 1U);
    EXPECT_EQ(frame.previous.size(), 3U);
    EXPECT_FLOAT_EQ(frame.width, 40) << "the width starts where it was";
    EXPECT_FLOAT_EQ(frame.previous_alpha, 1);
    EXPECT_FLOAT_EQ(frame.current_alpha, 0);

    clock.advance_millis(72);
    frame = row_label_frame(context, label);
    EXPECT_NEAR(frame.previous_alpha, 0, 1e-6) << "gone after 30 % of 240 ms";
    EXPECT_EQ(frame.current_alpha, 0) << "eased progress is still below 0.7";
    EXPECT_GT(frame.width, 40);

    // 72 + 168 reaches the full 240 ms.
    clock.advance_millis(168);
    frame = row_label_frame(context, label);
    EXPECT_EQ(frame.progress, 1);
    EXPECT_EQ(frame.current_alpha, 1);
}

TEST_F(RowLabels, ChangingBackShowsNoOldTail)
{
    RowLabel label;
    label.current = segments({"x", "y"});
    ASSERT_TRUE(row_label_set(context, label, segments({"x", "y", "z"}), 50, true));
    // Set directly, because row_label_set would make "x, y, z" the previous reading. Now previous
    // and current are equal while the transition still runs.
    label.current = segments({"x", "y"});
    const LabelFrame frame = row_label_frame(context, label);
    EXPECT_TRUE(frame.previous.empty());
    EXPECT_EQ(frame.current_alpha, 1);
    EXPECT_FALSE(row_label_set(context, label, segments({"x", "y"}), 50, true));
}

TEST_F(RowLabels, FrameStepWithoutAnimationsEndsTransitions)
{
    PathLabelMap map;
    RowLabel& label = map.labels["/a"];
    label.current = segments({"a"});
    row_label_set(context, label, segments({"b"}), 10, true);
    EXPECT_TRUE(label_map_any_in_transition(map));
    EXPECT_EQ(labels_in_transition(context, map).size(), 1U);
    label_map_frame_step(map, false);
    EXPECT_FALSE(label_map_any_in_transition(map));
    EXPECT_EQ(map.frame, 1U);

    label.stamp = map.frame;
    // Adding an entry can rehash the map, but references to its elements stay valid, so label may
    // still be used. The frame is 1, so this stamp of 0 marks the row as not painted.
    map.labels["/gone"].stamp = 0;
    label_map_prune(map);
    EXPECT_EQ(map.labels.size(), 1U);
}

TEST(RowLabelSegments, PathModeCutsAtSlashes)
{
    EXPECT_EQ(git_row_label_segments("src/app/main.cpp", std::nullopt, true),
              segments({"src", "app", "main.cpp"}));
    EXPECT_EQ(git_row_label_segments("main.cpp", std::string_view("src/app"), false),
              segments({"main.cpp", "src/app"}));
    EXPECT_EQ(git_row_label_segments("main.cpp", std::string_view(""), false),
              segments({"main.cpp"}));
    // The newline comes back as the visible symbol U+240A, so a name cannot break the row.
    EXPECT_EQ(git_row_label_segments("a\nb", std::nullopt, false), segments({"a\u240Ab"}));

    GitLabelMap map;
    map.labels[GitLabelKey{1, 2, "a"}].width = 3;
    EXPECT_EQ(map.labels.count(GitLabelKey{1, 2, "a"}), 1U);
    // The same kind and path under another group is a different row.
    EXPECT_EQ(map.labels.count(GitLabelKey{1, 255, "a"}), 0U);
}

} // namespace
} // namespace quorv::app
