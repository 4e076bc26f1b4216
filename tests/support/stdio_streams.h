// Byte streams over std::FILE*, for the tests and benchmarks that read and write real files
// natively without the platform layer.
#pragma once

#include <cstdio>

#include "core/failure.h"
#include "core/file_access.h"

namespace morven::test {

// Owns file and closes it.
class FileSource : public core::ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  ~FileSource() override { std::fclose(file_); }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::fread(buffer, 1, size, file_);
    if (n == 0 && std::ferror(file_)) throw Failure(kErrorNotReady, L"read");
    return n;
  }

 private:
  std::FILE* file_;
};

// Owns file; Close() reports a failed flush, the destructor only releases the handle.
class FileSink : public core::ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  ~FileSink() override {
    if (file_) std::fclose(file_);
  }
  void Write(const char* data, std::size_t size) override {
    if (std::fwrite(data, 1, size, file_) != size) throw Failure(kErrorDiskFull, L"write");
  }
  void Close() override {
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) throw Failure(kErrorDiskFull, L"close");
  }

 private:
  std::FILE* file_;
};

}  // namespace morven::test
