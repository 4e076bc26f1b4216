// The message of a drop handed over, as the running instance reads it: what a later start of
// MORVEN sends is taken; anything else converts nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/drop_message.h"
#include "core/paths.h"

namespace morven {
namespace {

using Paths = std::vector<std::wstring>;

std::optional<Paths> Decode(const std::string& bytes) { return DecodeDrop(bytes.data(), bytes.size()); }

// A full path of exactly units units (at least 4), of names of at most 200.
std::wstring PathOf(std::size_t units) {
  std::wstring path = L"C:";
  while (path.size() < units) {
    const std::size_t name = std::min<std::size_t>(200, units - path.size() - 1);
    // A last stretch too short for a name goes into the one before.
    path += L"\\" + std::wstring(name == 0 ? 1 : name, L'a');
  }
  path.resize(units, L'b');
  return path;
}

TEST(DropMessage, TakesWhatALaterStartSends) {
  const std::wstring longest = PathOf(kMaxPathLength);
  ASSERT_EQ(Utf16Length(longest), kMaxPathLength);
  const Paths ten(kMostDroppedPaths, L"C:\\DATA\\F.DXF");
  const std::vector<Paths> cases = {
      {},
      {L"C:\\DATA\\A.DXF"},
      {L"c:/data/a.dxf", L"C:\\", L"\\\\server\\share\\A.DXF", L"\\\\server\\share"},
      {L"C:\\設計\\モデル(修正).DXF", L"C:\\DATA\\\U0001F600.DXF"},
      // The long form, as a single start converts it too.
      {L"\\\\?\\C:\\DATA\\A.DXF", L"\\\\?\\UNC\\server\\share\\A.DXF", L"\\\\?\\c:\\"},
      ten,
      {longest},
  };
  for (const Paths& paths : cases) {
    SCOPED_TRACE(paths.empty() ? std::string("none") : testing::PrintToString(paths[0].substr(0, 40)));
    EXPECT_EQ(Decode(EncodeDrop(paths)), paths);
  }
}

TEST(DropMessage, RefusesAnythingElse) {
  const std::wstring tooLong = PathOf(kMaxPathLength + 1);
  const std::string one = EncodeDrop({L"C:\\DATA\\A.DXF"});
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a relative path", EncodeDrop({L"REL.DXF"})},
      {"a path from the current folder's drive root", EncodeDrop({L"\\DATA\\A.DXF"})},
      {"a path relative to a drive", EncodeDrop({L"C:A.DXF"})},
      {"a relative one among full ones", EncodeDrop({L"C:\\A.DXF", L"..\\B.DXF"})},
      {"eleven paths", EncodeDrop(Paths(kMostDroppedPaths + 1, L"C:\\DATA\\F.DXF"))},
      {"an empty path", EncodeDrop({L"C:\\A.DXF", L""})},
      {"a path longer than the system names", EncodeDrop({tooLong})},
      {"a name in it the rules refuse", EncodeDrop({L"C:\\DATA\\*.DXF"})},
      {"a stream", EncodeDrop({L"C:\\DATA\\A.DXF:s"})},
      {"a device", EncodeDrop({L"C:\\DATA\\NUL"})},
      {"a folder up", EncodeDrop({L"C:\\DATA\\..\\A.DXF"})},
      {"a doubled separator", EncodeDrop({L"C:\\DATA\\\\A.DXF"})},
      {"a share without its name", EncodeDrop({L"\\\\server"})},
      {"the long form of a relative path", EncodeDrop({L"\\\\?\\A.DXF"})},
      {"the long form of a drive-relative path", EncodeDrop({L"\\\\?\\C:A.DXF"})},
      {"the long form of a share without its name", EncodeDrop({L"\\\\?\\UNC\\server"})},
      {"the long form of a device", EncodeDrop({L"\\\\?\\C:\\DATA\\NUL"})},
      {"the long form's prefix doubled", EncodeDrop({L"\\\\?\\\\?\\C:\\A.DXF"})},
      {"a device's namespace", EncodeDrop({L"\\\\.\\C:\\A.DXF"})},
      {"unterminated", one.substr(0, one.size() - 2)},
      {"an odd byte count", one + "x"},
      {"a NUL missing its second byte", one.substr(0, one.size() - 1)},
      {"oversized", std::string(kMostDropBytes + 2, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.bytes), std::nullopt);
  }
  EXPECT_EQ(DecodeDrop(nullptr, 4), std::nullopt) << "bytes missing";
  EXPECT_EQ(DecodeDrop(nullptr, 0), Paths{}) << "no paths: come to the front";
}

// The limit is the units of ten of the longest paths: a message of ten of them is taken.
TEST(DropMessage, TenOfTheLongestPathsFitTheLimit) {
  const Paths ten(kMostDroppedPaths, PathOf(kMaxPathLength));
  const std::string bytes = EncodeDrop(ten);
  EXPECT_LE(bytes.size(), kMostDropBytes);
  EXPECT_EQ(Decode(bytes), ten);
}

}  // namespace
}  // namespace morven
