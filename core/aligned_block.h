// A block buffer that starts on a page boundary. Copying from the system's file cache into a
// buffer that starts a few bytes past a page (where a large new[] lands: glibc's mmap puts its
// header there, Windows heaps theirs) runs at about half the speed on the processors measured in
// bench/. Every block of the cut and of the copies is one of these.
#pragma once

#include <cstddef>
#include <new>

namespace morven::core {

inline constexpr std::size_t kPageSize = 4096;

class AlignedBlock {
 public:
  explicit AlignedBlock(std::size_t size)
      : data_(static_cast<char*>(::operator new[](size, std::align_val_t{kPageSize}))), size_(size) {}
  ~AlignedBlock() { ::operator delete[](data_, std::align_val_t{kPageSize}); }
  AlignedBlock(const AlignedBlock&) = delete;
  AlignedBlock& operator=(const AlignedBlock&) = delete;

  char* get() const { return data_; }
  char& operator[](std::size_t at) const { return data_[at]; }
  std::size_t size() const { return size_; }

 private:
  char* data_;
  std::size_t size_;
};

}  // namespace morven::core
