// The icon that morven.exe carries: every size Windows asks for is drawn, so that none is an
// enlargement of a smaller one (at 150 % the title bar wants 24 pixels, at 125 % 20).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "tests/e2e/morven_fixture.h"

namespace morven::e2e {
namespace {

constexpr WORD kIconId = 1;  // IDI_MORVEN

#pragma pack(push, 2)
struct GroupEntry {  // GRPICONDIRENTRY: the directory entry of an icon group resource
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

struct Image {
  int bits;
  bool png;
  LONG drawnWidth;  // from the bitmap header; 0 for a PNG
};

std::string ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  const void* data = LockResource(LoadResource(module, found));
  return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

using IconTest = MorvenTest;

TEST_F(IconTest, EverySizeIsDrawnAndTheLargestIsPng) {
  HMODULE module = LoadLibraryExW(exe_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << Utf8(exe_);
  const std::string group = ResourceBytes(module, MAKEINTRESOURCEW(kIconId), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  WORD count = 0;
  std::memcpy(&count, group.data() + 4, 2);
  ASSERT_EQ(group.size(), 6u + count * sizeof(GroupEntry));

  std::map<int, Image> images;
  for (WORD i = 0; i < count; ++i) {
    GroupEntry entry{};
    std::memcpy(&entry, group.data() + 6 + i * sizeof(GroupEntry), sizeof entry);
    const std::string data = ResourceBytes(module, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3));  // RT_ICON
    Image image{entry.bits, data.rfind("\x89PNG\r\n\x1a\n", 0) == 0, 0};
    if (!image.png && data.size() >= sizeof(BITMAPINFOHEADER)) {
      BITMAPINFOHEADER header{};
      std::memcpy(&header, data.data(), sizeof header);
      image.drawnWidth = header.biWidth;
    }
    images[entry.width == 0 ? 256 : entry.width] = image;
  }
  FreeLibrary(module);

  for (int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
    SCOPED_TRACE(size);
    auto it = images.find(size);
    ASSERT_NE(it, images.end()) << "no image of this size";
    const Image& image = it->second;
    EXPECT_EQ(image.png, size == 256);
    if (!image.png) {
      EXPECT_EQ(image.drawnWidth, size);
    }
    // The About window shows the 32-pixel image in 16 colours, and its small sibling matches it.
    EXPECT_EQ(image.bits, size == 16 || size == 32 ? 4 : 32);
  }
}

}  // namespace
}  // namespace morven::e2e
