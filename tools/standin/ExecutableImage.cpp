#include "tools/standin/ExecutableImage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void failed(const std::string &what)
{
    throw std::runtime_error("cannot map the executable: " + what + ": " + std::strerror(errno));
}

} // namespace

ExecutableImage::ExecutableImage(std::uint32_t base, std::uint32_t size)
    : m_base(base), m_size(size)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmap-standin-XXXXXX";
    if (!mkdtemp(pattern.data()))
        failed("mkdtemp");
    m_folder = pattern;
    m_path = m_folder + "/gta_sa.exe";
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ftruncate(fd, size) != 0) {
        if (fd >= 0)
            ::close(fd);
        failed(m_path);
    }
    // Private: what the stand-in writes stays in its memory, the file stays empty.
    void *image = mmap(reinterpret_cast<void *>(std::uintptr_t{base}), size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_FIXED_NOREPLACE, fd, 0);
    ::close(fd);
    if (image == MAP_FAILED || image != reinterpret_cast<void *>(std::uintptr_t{base})) {
        if (image != MAP_FAILED)
            munmap(image, size);
        unlink(m_path.c_str());
        rmdir(m_folder.c_str());
        failed("mmap at the base");
    }
    m_data = static_cast<std::uint8_t *>(image);
    // The mapping outlives its file, so nothing is left behind however the stand-in ends; the
    // maps text still names it, as it does a game whose executable was replaced while it ran.
    unlink(m_path.c_str());
    rmdir(m_folder.c_str());
}

ExecutableImage::~ExecutableImage()
{
    munmap(m_data, m_size);
}

bool ExecutableImage::put(std::uint32_t address, std::uint32_t value)
{
    if (address < m_base || std::uint64_t{address} + sizeof value > std::uint64_t{m_base} + m_size)
        return false;
    std::memcpy(m_data + (address - m_base), &value, sizeof value);
    return true;
}
