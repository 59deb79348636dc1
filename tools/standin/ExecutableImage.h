#pragma once

#include <cstdint>
#include <string>

// A file named as the game's executable mapped at a chosen base, as Wine maps the image of the
// game it runs, so that /proc/PID/maps lists the .exe there. The file is made in a folder of its
// own under $TMPDIR and removed once mapped.
class ExecutableImage
{
public:
    // Throws std::runtime_error when the file cannot be made or the base is taken.
    ExecutableImage(std::uint32_t base, std::uint32_t size);
    ~ExecutableImage();
    ExecutableImage(const ExecutableImage &) = delete;
    ExecutableImage &operator=(const ExecutableImage &) = delete;

    // False when the address lies outside the image.
    bool put(std::uint32_t address, std::uint32_t value);

private:
    std::string m_folder;
    std::string m_path;
    std::uint8_t *m_data = nullptr;
    std::uint32_t m_base;
    std::uint32_t m_size;
};
