/*
 * Reads this process's arguments, program name first, from /proc/self/cmdline; the list is empty
 * if that cannot be read.
 */
#include "platform/own_arguments.h"

#include <fstream>
#include <iterator>

namespace platform {

std::vector<std::string> own_arguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string const content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < content.size()) {
        // Each argument ends in a zero byte, so two in a row keep an empty argument.
        std::size_t end = content.find('\0', start);
        if (end == std::string::npos)
            end = content.size();
        args.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

} // namespace platform
