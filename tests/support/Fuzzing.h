#pragma once

// Shared by the fuzz targets: a failed check that aborts (libFuzzer keeps the
// input), the entry point that only the fuzzer build defines (so that several
// targets can be replayed from one test program), a file whose content is the
// input's, and the replay of a committed corpus.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

#ifdef VARKEL_FUZZER_BUILD
#define VARKEL_FUZZ_ENTRY(function)                                                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) { return function(data, size); }
#else
#define VARKEL_FUZZ_ENTRY(function)
#endif

namespace varkel::fuzz {

// A file in memory (memfd), named by a path the loaders open like any other.
class MemoryFile {
public:
    MemoryFile() : m_fd(::memfd_create("varkel-fuzz", MFD_CLOEXEC)) {}
    ~MemoryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content.
    void Fill(std::span<const uint8_t> bytes)
    {
        FUZZ_CHECK(::ftruncate(m_fd, 0) == 0);
        FUZZ_CHECK(::pwrite(m_fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

// The longest input that describes a file rather than being one.
inline constexpr std::size_t kLongestDescription = 4096;

// State files are up to a few hundred kilobytes. An input of at most a few
// kilobytes describes one: three bytes give the length (up to `limit`), the
// rest is the pattern repeated to fill it (zeros when there is none). A longer
// input is the file itself (up to `limit`): a full-size seed that the fuzzer
// mutates in place, so that every field of the layout is reached.
inline bool IsWholeFile(std::size_t size) { return size > kLongestDescription; }

inline std::vector<uint8_t> FileFromInput(const uint8_t* data, std::size_t size, std::size_t limit)
{
    if (IsWholeFile(size))
        return std::vector<uint8_t>(data, data + std::min(size, limit));
    if (size < 3)
        return std::vector<uint8_t>(data, data + size);
    const std::size_t length = (std::size_t {data[0]} << 16 | std::size_t {data[1]} << 8 | data[2]) % (limit + 1);
    std::vector<uint8_t> file(length, 0);
    if (size > 3 && length > 0) {
        // The pattern once, then the filled part doubled (memcpy: cheap for the fuzzer).
        std::size_t filled = std::min(length, size - 3);
        std::memcpy(file.data(), data + 3, filled);
        while (filled < length) {
            const std::size_t count = std::min(filled, length - filled);
            std::memcpy(file.data() + filled, file.data(), count);
            filled += count;
        }
    }
    return file;
}

} // namespace varkel::fuzz

namespace varkel::fuzz {

// `expected` is `before` with `file` laid over it from `offset` on; whole
// spans are compared at once, so that the check costs the fuzzer little.
inline std::vector<uint8_t> Overlay(std::vector<uint8_t> before, std::span<const uint8_t> file, std::size_t offset)
{
    if (file.size() > offset) {
        const std::size_t count = std::min(before.size(), file.size() - offset);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), count, before.begin());
    }
    return before;
}

inline bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

} // namespace varkel::fuzz
