// The pages of the passes' room, kept between passes while a keep is held.
#include "engine/pass_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>

namespace quelm::pass_pages {
namespace {

// Pieces are whole pages, so that any piece can go back to the system on
// its own.
constexpr size_t Page = 4096;

struct Pages {
    std::mutex lock;
    int keeps = 0;
    // The kept pieces by address; neighbours are joined, so that the room a
    // pass split among its arrays serves a larger array again.
    std::map<uintptr_t, size_t> kept;
    size_t keptBytes = 0;
    size_t mappedBytes = 0;
};

// Never destroyed: a pass's room held by a static may be given back at exit.
Pages& ThePages()
{
    static Pages* const pages = new Pages;
    return *pages;
}

void Unmap(Pages& pages, uintptr_t at, size_t bytes)
{
    munmap(reinterpret_cast<void*>(at), bytes);
    pages.mappedBytes -= bytes;
}

void UnmapKept(Pages& pages)
{
    for (const auto& [at, bytes] : pages.kept) Unmap(pages, at, bytes);
    pages.kept.clear();
    pages.keptBytes = 0;
}

void Keep(Pages& pages, uintptr_t at, size_t bytes)
{
    pages.keptBytes += bytes;
    auto next = pages.kept.lower_bound(at);
    if (next != pages.kept.end() && next->first == at + bytes) {
        bytes += next->second;
        next = pages.kept.erase(next);
    }
    if (next != pages.kept.begin()) {
        const auto before = std::prev(next);
        if (before->first + before->second == at) {
            before->second += bytes;
            return;
        }
    }
    pages.kept.emplace_hint(next, at, bytes);
}

}  // namespace

void* Take(size_t Bytes, size_t& Granted)
{
    if (Bytes > SIZE_MAX - Page) throw std::bad_alloc();
    const size_t bytes = (std::max<size_t>(Bytes, 1) + Page - 1) / Page * Page;
    Pages& pages = ThePages();
    const std::lock_guard<std::mutex> hold(pages.lock);
    if (pages.keeps > 0) {
        // The smallest kept piece that holds the room, its front taken.
        auto best = pages.kept.end();
        for (auto it = pages.kept.begin(); it != pages.kept.end(); ++it)
            if (it->second >= bytes && (best == pages.kept.end() || it->second < best->second)) best = it;
        if (best != pages.kept.end()) {
            const uintptr_t at = best->first;
            const size_t rest = best->second - bytes;
            pages.kept.erase(best);
            if (rest > 0) pages.kept.emplace(at + bytes, rest);
            pages.keptBytes -= bytes;
            Granted = bytes;
            return reinterpret_cast<void*>(at);
        }
        // Too small for this pass: kept beside the new room, it would only
        // add to what the process holds.
        UnmapKept(pages);
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without large pages the room is the same
#endif
    pages.mappedBytes += bytes;
    Granted = bytes;
    return p;
}

void Give(void* Piece, size_t Granted)
{
    if (!Piece || Granted == 0) return;
    Pages& pages = ThePages();
    const std::lock_guard<std::mutex> hold(pages.lock);
    const auto at = reinterpret_cast<uintptr_t>(Piece);
    if (pages.keeps > 0) Keep(pages, at, Granted);
    else Unmap(pages, at, Granted);
}

size_t KeptBytes()
{
    Pages& pages = ThePages();
    const std::lock_guard<std::mutex> hold(pages.lock);
    return pages.keptBytes;
}

size_t MappedBytes()
{
    Pages& pages = ThePages();
    const std::lock_guard<std::mutex> hold(pages.lock);
    return pages.mappedBytes;
}

}  // namespace quelm::pass_pages

namespace quelm {

TPassMemoryKeep::TPassMemoryKeep()
{
    pass_pages::Pages& pages = pass_pages::ThePages();
    const std::lock_guard<std::mutex> hold(pages.lock);
    ++pages.keeps;
}

TPassMemoryKeep::~TPassMemoryKeep()
{
    pass_pages::Pages& pages = pass_pages::ThePages();
    const std::lock_guard<std::mutex> hold(pages.lock);
    if (--pages.keeps == 0) pass_pages::UnmapKept(pages);
}

}  // namespace quelm
