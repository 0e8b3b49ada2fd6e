#include "quorv-editor/view/hex_painter.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/testing/view_scenes.h"
#include "vorn-render/testing/golden.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

/// Keeps the loader's jobs without running them: the pages they would read stay unread.
class HeldExecutor final : public JobExecutor {
public:
    void submit(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    unsigned parallelism() const override { return 1; }
    std::vector<std::function<void()>> jobs;
};

class BytesSource final : public HexPageSource {
public:
    explicit BytesSource(std::string bytes)
        : m_bytes(std::move(bytes))
    {
    }
    backend::IoResult<std::size_t> read_at(std::uint64_t offset,
                                           std::span<char> buffer) const override
    {
        if (offset >= m_bytes.size())
            return std::size_t{0};
        const std::size_t n = std::min<std::size_t>(buffer.size(), m_bytes.size() - offset);
        std::copy_n(m_bytes.data() + offset, n, buffer.data());
        return n;
    }

private:
    std::string m_bytes;
};

struct HexFrame {
    vorn::render::testing::PixelBuffer pixels{1, 1};
    HexPaintOutput out;
};

HexFrame paint(testing::ViewScene& scene, HexView& view, double scroll, bool focused,
               std::uint32_t width, std::uint32_t height)
{
    vorn::render::testing::TextCanvas canvas(*scene.fonts, width, height, 1, 5,
                                             testing::k_scene_background);
    const HexPaintInput input{
        {0, 0, static_cast<float>(width), static_cast<float>(height)}, scroll, focused, "Offset"};
    HexFrame frame;
    frame.out = paint_hex_view(canvas.canvas, view, input, scene.colours, scene.metrics);
    frame.pixels = std::move(canvas.buffer);
    return frame;
}

void expect_golden(const vorn::render::testing::PixelBuffer& pixels, std::string_view name)
{
    const vorn::render::testing::GoldenResult result =
        vorn::render::testing::golden_compare(pixels, name, 2, "quorv-editor");
    ASSERT_TRUE(result.found) << name;
    ASSERT_TRUE(result.same_size) << name;
    EXPECT_EQ(result.differing, 0u) << name;
}

TEST(HexLayout, OffsetDigitsAndColumns)
{
    struct Case {
        std::uint64_t size;
        std::uint64_t digits;
        std::uint64_t rows;
    };
    const Case cases[] = {
        {0, 8, 1},
        {1, 8, 1},
        {17, 8, 2},
        {std::uint64_t{1} << 32, 8, std::uint64_t{1} << 28},
        {(std::uint64_t{1} << 32) + 1, 9, (std::uint64_t{1} << 28) + 1},
        {~std::uint64_t{0}, 16, std::uint64_t{1} << 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(hex_offset_digits(c.size), c.digits);
        EXPECT_EQ(hex_row_count(c.size), c.rows);
    }
    const EditorMetrics metrics;
    const HexLayout narrow = hex_view_layout({10, 20, 800, 400}, 17, metrics);
    const HexLayout wide =
        hex_view_layout({10, 20, 800, 400}, (std::uint64_t{1} << 32) + 1, metrics);
    EXPECT_EQ(narrow.offset_x, 26);
    EXPECT_EQ(narrow.bytes_x, 26 + 11 * metrics.char_width);
    EXPECT_EQ(narrow.text_x, narrow.bytes_x + 51 * metrics.char_width);
    EXPECT_EQ(wide.bytes_x - narrow.bytes_x, metrics.char_width);
    EXPECT_EQ(narrow.rows.y, 20 + metrics.line_height);
    EXPECT_EQ(hex_byte_column(7), 21);
    EXPECT_EQ(hex_byte_column(8), 25);
    EXPECT_EQ(hex_byte_column(15), 46);
    // The last row may rise to 60 % of the view; content that fits does not scroll.
    EXPECT_EQ(hex_max_scroll(100, 20, 400), (2000 - 240) / 20.0);
    EXPECT_EQ(hex_max_scroll(10, 20, 400), 0);
    EXPECT_EQ(hex_max_scroll(10, 0, 400), 0);
}

// Bytes asked for on a frame arrive from the loader for a later one; until then their cells
// hold placeholders and the frame asks for another.
TEST(HexPainter, UnreadBytesShowPlaceholdersUntilLoaded)
{
    testing::ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    // A zero byte, 'A', DEL, a space, text, and one byte on the second row.
    const std::string bytes("\x00\x41\x7F hex view!\x01\x02\xFF\xFE", 17);
    InlineExecutor executor;
    HexView view =
        hex_view_with_prefetch("seventeen", 17, std::make_shared<BytesSource>(bytes), executor);
    view.anchor = 5;
    view.head = 2;
    const HexFrame first = paint(scene, view, 0, false, 640, 100);
    EXPECT_TRUE(first.out.bytes_missing);
    const HexFrame second = paint(scene, view, 0, false, 640, 100);
    EXPECT_FALSE(second.out.bytes_missing);
    expect_golden(first.pixels, "hex_unread_rows");
    expect_golden(second.pixels, "hex_seventeen_bytes");
    EXPECT_EQ(second.out.scrollbar.content_length, second.out.scrollbar.track.h);
}

TEST(HexPainter, EmptyFileShowsOneRowAtOffsetZero)
{
    testing::ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    quorv::testing::TempDir dir;
    HexView view = hex_view_open(dir.write("empty", ""), nullptr);
    ASSERT_FALSE(view.error);
    const HexFrame frame = paint(scene, view, 0, true, 640, 60);
    EXPECT_FALSE(frame.out.bytes_missing);
    expect_golden(frame.pixels, "hex_empty_file");
}

// The hex view of a program near the end of its first 64 KiB page: the rows of that page show
// their bytes and a selection across rows, the rows of the page not read yet "··".
TEST(HexPainter, ProgramAcrossAnUnreadPage)
{
    testing::ViewScene scene;
    if (!scene.fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    std::ifstream file("/usr/bin/ls", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // The image shows this machine's program: another build of it has other bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : std::string_view(bytes).substr(0, 2 * k_hex_page_size))
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    if (bytes.size() < 2 * k_hex_page_size || hash != 0x9f2ea3f513cf0c4aull)
        GTEST_SKIP() << "/usr/bin/ls is not the build the image shows (" << std::hex << hash << ")";
    HeldExecutor executor;
    HexView view = hex_view_with_prefetch("/usr/bin/ls", bytes.size(),
                                          std::make_shared<BytesSource>(bytes), executor);
    hex_cache_insert(view, 0,
                     std::make_shared<const std::string>(bytes.substr(0, k_hex_page_size)));
    view.anchor = 0xFFC5;
    view.head = 0xFFF2;
    const HexFrame frame = paint(scene, view, 0xFF80 / 16.0 - 0.25, true, 820, 300);
    EXPECT_TRUE(frame.out.bytes_missing);
    EXPECT_EQ(executor.jobs.size(), 1u);
    expect_golden(frame.pixels, "hex_usr_bin_ls");
}

} // namespace
} // namespace quorv::editor
