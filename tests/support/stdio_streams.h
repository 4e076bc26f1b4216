// Byte streams over std::FILE*, for the tests and benchmarks that read and write real files
// natively without the platform layer.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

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

// A source over a file it owns. Changed compares the size and the last-write time of the file at
// path with those at the start: a file put in its place counts as a change too.
class StdioSourceFile : public core::SourceFile {
 public:
  StdioSourceFile(std::FILE* file, std::string path)
      : source_(file), file_(file), path_(std::move(path)), opened_(Stamp()) {}
  std::size_t Read(char* buffer, std::size_t size) override { return source_.Read(buffer, size); }
  void Rewind() override {
    if (std::fseek(file_, 0, SEEK_SET) != 0) throw Failure(kErrorNotReady, L"read");
  }
  bool Changed() override { return Stamp() != opened_; }
  // One source at a time: no two to tell apart.
  core::FileIdentity Identity() override { return {}; }

 private:
  std::pair<std::uintmax_t, std::filesystem::file_time_type> Stamp() const {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    const std::filesystem::file_time_type written = std::filesystem::last_write_time(path_, error);
    if (error) throw Failure(kErrorNotReady, L"read file information");
    return {size, written};
  }
  FileSource source_;
  std::FILE* file_;
  std::string path_;
  std::pair<std::uintmax_t, std::filesystem::file_time_type> opened_;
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

// The core's file services over real files, for native tools: a backslash in a path is a folder
// separator, as the source check builds its source path; nothing is hidden; Random gives 0.5.
class StdioFiles : public core::SourceFiles {
 public:
  static std::string Native(std::wstring path) {
#ifndef _WIN32
    std::replace(path.begin(), path.end(), L'\\', L'/');
#endif
    return std::filesystem::path(path).string();
  }
  std::uint32_t Attributes(const std::wstring& path) override {
    std::error_code error;
    const auto status = std::filesystem::status(Native(path), error);
    if (error || !std::filesystem::exists(status)) throw Failure(kErrorFileNotFound, L"attributes", path);
    return std::filesystem::is_directory(status) ? core::kAttrDirectory : 0;
  }
  std::wstring FirstMatch(const std::wstring& path) override {
    const std::filesystem::path native(Native(path));
    return std::filesystem::is_regular_file(native) ? native.filename().wstring() : std::wstring();
  }
  std::unique_ptr<core::ByteSource> OpenRead(const std::wstring& path) override {
    std::FILE* file = std::fopen(Native(path).c_str(), "rb");
    if (!file) throw Failure(kErrorFileNotFound, L"open for reading", path);
    return std::make_unique<FileSource>(file);
  }
  std::unique_ptr<core::ByteSink> OpenWrite(const std::wstring& path) override {
    std::FILE* file = std::fopen(Native(path).c_str(), "wb");
    if (!file) throw Failure(kErrorPathNotFound, L"open for writing", path);
    return std::make_unique<FileSink>(file);
  }
  std::unique_ptr<core::SourceFile> OpenSource(const std::wstring& path) override {
    std::FILE* file = std::fopen(Native(path).c_str(), "rb");
    if (!file) throw Failure(kErrorFileNotFound, L"open for reading", path);
    return std::make_unique<StdioSourceFile>(file, Native(path));
  }
  // Removed first, so that the new file is never a truncated old one.
  std::unique_ptr<core::ByteSink> CreateTemporary(const std::wstring& path) override {
    std::error_code error;
    std::filesystem::remove(Native(path), error);
    return OpenWrite(path);
  }
  double Random() override { return 0.5; }
};

}  // namespace morven::test
