/*
 * Joins a start's working folder and arguments into one NUL-separated string and splits it again,
 * giving back an equal message as long as no field holds a NUL.
 */
#include "platform/single_instance.h"

namespace platform {

std::string encode_instance_message(InstanceMessage const& message)
{
    std::string text = message.working_folder;
    for (auto const& arg : message.args) {
        text += '\0';
        text += arg;
    }
    return text;
}

std::expected<InstanceMessage, std::string> decode_instance_message(std::string_view text)
{
    InstanceMessage message;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        // Text without a NUL, even empty text, is one field: the folder. A NUL at the end yields a
        // last, empty argument.
        auto end = text.find('\0', start);
        auto field
            = std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (first)
            message.working_folder = std::move(field);
        else
            message.args.push_back(std::move(field));
        first = false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return message;
}

} // namespace platform
