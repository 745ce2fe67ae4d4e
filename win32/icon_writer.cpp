// Writes the program icon as an .ico file, at the sizes Windows asks for,
// painted from the program's own drawing. Run at build time (under Wine when
// cross building): icon_writer OUTPUT.ico

#include "drawings.h"
#include "painter.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

using namespace quorbin;

constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

void Put16(std::vector<std::uint8_t>& bytes, unsigned value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& bytes, unsigned value) {
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// One image of the icon: a bitmap header of twice the height, the colours
// with their alpha bottom-up, and an all-clear mask, as .ico files hold them.
std::vector<std::uint8_t> IconImage(int size) {
    HICON icon = IconOfDrawing(ProgramIconDrawing(), size);
    ICONINFO info{};
    ::GetIconInfo(icon, &info);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = size;
    header.bmiHeader.biHeight = size; // bottom-up
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(size), pixels.data(), &header,
                DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);

    std::vector<std::uint8_t> image;
    Put32(image, 40);
    Put32(image, static_cast<unsigned>(size));
    Put32(image, static_cast<unsigned>(size * 2));
    Put16(image, 1);
    Put16(image, 32);
    for (int i = 0; i < 6; ++i)
        Put32(image, 0); // no compression, sizes and colours left to the reader
    image.insert(image.end(), pixels.begin(), pixels.end());
    const std::size_t maskRow = static_cast<std::size_t>((size + 31) / 32) * 4;
    image.insert(image.end(), maskRow * static_cast<std::size_t>(size), 0);
    return image;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_writer OUTPUT.ico\n");
        return 2;
    }
    TGdiPlus gdiPlus;
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : kSizes)
        images.push_back(IconImage(size));

    std::vector<std::uint8_t> file;
    Put16(file, 0);
    Put16(file, 1); // an icon
    Put16(file, static_cast<unsigned>(images.size()));
    std::size_t offset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = kSizes[i];
        file.push_back(static_cast<std::uint8_t>(size % 256)); // 0 stands for 256
        file.push_back(static_cast<std::uint8_t>(size % 256));
        file.push_back(0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<unsigned>(images[i].size()));
        Put32(file, static_cast<unsigned>(offset));
        offset += images[i].size();
    }
    for (const auto& image : images)
        file.insert(file.end(), image.begin(), image.end());

    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "icon_writer: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
