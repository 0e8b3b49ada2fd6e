cursor 1,23
    t.[7mtitle[0m[39m[49m = [7mtitle[0m[39m[49m;
    if (!t.events.empty()) {
        if (auto* last = std::get_if<TitleChanged>(&t.events.back())) {
            last->[7mtitle[0m[39m[49m = std::move([7mtitle[0m[39m[49m);
            return;
        }
    }
    t.events.emplace_back(TitleChanged{std::move([7mtitle[0m[39m[49m)});
}

Rgb palette_colour(const EditorColours& colours, std::uint32_t index)
{
    if (index < 16) {
        return colours.palette[index];
    }
    if (index < 232) {
        const std::uint32_t i = index - 16;
        auto level = [](std::uint32_t l) {
            return static_cast<std::uint8_t>(l == 0 ? 0 : 55 + 40 * l);
        };
        return {level(i / 36), level((i / 6) % 6), level(i % 6)};
    }
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
:
