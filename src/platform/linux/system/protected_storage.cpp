#include "platform/protected_storage.h"

#include "platform/known_folders.h"
#include "platform/linux/files/descriptor.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The key seals with XSalsa20-Poly1305: a blob is a fresh random nonce followed by the sealed
// bytes with their authentication tag, so a changed byte or another key fails to open.
using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory on every way out.
struct KeyHolder {
    Key key {};
    KeyHolder() = default;
    KeyHolder(KeyHolder const&) = delete;
    KeyHolder& operator=(KeyHolder const&) = delete;
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

std::string system_text(std::string const& what)
{
    return what + ": " + std::strerror(errno);
}

bool sodium_ready()
{
    static bool const ready = sodium_init() >= 0;
    return ready;
}

// The folder must be a real folder of this user that not everybody can write to. A key that
// someone else put in place could open everything sealed afterwards; the key file's own owner
// and mode are checked as well, so a folder shared with the user's group (a umask of 002) is
// accepted.
std::expected<Descriptor, OpenFailure> open_key_folder(std::filesystem::path const& folder)
{
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) {
        // Without the folder there is no key, and nothing sealed with one can open.
        bool const gone = errno == ENOENT;
        return std::unexpected(OpenFailure { system_text("the key folder " + folder.string() + " cannot be opened"), gone });
    }
    struct stat info {};
    if (::fstat(directory.get(), &info) != 0)
        return std::unexpected(OpenFailure { system_text("the key folder cannot be examined") });
    if (info.st_uid != ::geteuid() || (info.st_mode & S_IWOTH) != 0)
        return std::unexpected(OpenFailure { "the key folder " + folder.string() + " is open to other users" });
    return directory;
}

enum class Found { Yes, No };

// A key that is there but not fit to use fails with `lasting` set; one that could not be had just
// now fails without.
std::expected<Found, OpenFailure> read_key(int directory, std::string const& name, Key& key)
{
    // Non-blocking, so that a pipe put in the key's place cannot hold the open.
    Descriptor file(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        if (errno == ENOENT)
            return Found::No;
        if (errno == ELOOP)
            return std::unexpected(OpenFailure { "the key file is a link", true });
        return std::unexpected(OpenFailure { system_text("the key file cannot be opened") });
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return std::unexpected(OpenFailure { system_text("the key file cannot be examined") });
    if (!S_ISREG(info.st_mode))
        return std::unexpected(OpenFailure { "the key file is not a plain file", true });
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return std::unexpected(OpenFailure { "the key file is open to other users", true });
    if (info.st_size != static_cast<off_t>(key.size()))
        return std::unexpected(OpenFailure { "the key file is damaged", true });
    std::size_t got = 0;
    while (got < key.size()) {
        ssize_t const n = ::read(file.get(), key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::unexpected(OpenFailure { system_text("the key file cannot be read") });
        got += static_cast<std::size_t>(n);
    }
    return Found::Yes;
}

std::expected<void, std::string> write_new_file(int directory, std::string const& name, Key const& key)
{
    Descriptor file(::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0)
        return std::unexpected(system_text("the key file cannot be created"));
    // The creation mode passes through the umask, which may take the owner's own access away.
    if (::fchmod(file.get(), 0600) != 0)
        return std::unexpected(system_text("the key file's access cannot be set"));
    std::size_t written = 0;
    while (written < key.size()) {
        ssize_t const n = ::write(file.get(), key.data() + written, key.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::unexpected(system_text("the key file cannot be written"));
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(file.get()) != 0 || ::close(file.release()) != 0)
        return std::unexpected(system_text("the key file cannot be written"));
    return {};
}

// Moves a key that is not fit to use out of the way, replacing one set aside earlier, and takes
// its access away from everybody but its owner: a key that others could read must not stay so.
std::expected<void, std::string> set_key_aside(int directory, std::string const& name)
{
    auto const aside = name + ".unusable";
    if (::renameat(directory, name.c_str(), directory, aside.c_str()) != 0)
        return std::unexpected(system_text("the unusable key file cannot be set aside"));
    Descriptor file(::openat(directory, aside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (file.get() >= 0 && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        (void)::fchmod(file.get(), 0600);
    ::fsync(directory);
    return {};
}

// Holds a lock on the key's folder, so that copies of the program never set aside a key that
// another one has just made.
class FolderLock {
public:
    explicit FolderLock(int directory)
        : m_directory(directory)
    {
        while (::flock(m_directory, LOCK_EX) != 0 && errno == EINTR) { }
    }
    FolderLock(FolderLock const&) = delete;
    FolderLock& operator=(FolderLock const&) = delete;
    ~FolderLock() { ::flock(m_directory, LOCK_UN); }

private:
    int m_directory;
};

// Makes a new key whole under a name of its own and then links it into place, which fails when
// a key exists: so no reader ever sees half a key, and when two copies of the program race, both
// end up with the one key that was linked first. A key not fit to use is set aside first.
std::expected<void, std::string> find_or_make_key(int directory, std::string const& name, Key& key)
{
    FolderLock const lock(directory);
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto found = read_key(directory, name, key);
        if (!found) {
            if (!found.error().lasting)
                return std::unexpected(found.error().reason);
            if (auto aside = set_key_aside(directory, name); !aside)
                return aside;
            continue;
        }
        if (*found == Found::Yes)
            return {};
        randombytes_buf(key.data(), key.size());
        std::array<unsigned char, 8> tag {};
        randombytes_buf(tag.data(), tag.size());
        std::array<char, 17> hex {};
        sodium_bin2hex(hex.data(), hex.size(), tag.data(), tag.size());
        auto const temporary = name + "." + std::to_string(::getpid()) + "-" + hex.data() + ".tmp";
        if (auto written = write_new_file(directory, temporary, key); !written) {
            ::unlinkat(directory, temporary.c_str(), 0);
            return written;
        }
        int const linked = ::linkat(directory, temporary.c_str(), directory, name.c_str(), 0);
        int const link_error = errno;
        ::unlinkat(directory, temporary.c_str(), 0);
        if (linked == 0) {
            ::fsync(directory);
            return {};
        }
        if (link_error != EEXIST) {
            errno = link_error;
            return std::unexpected(system_text("the key file cannot be put in place"));
        }
        // Another copy of the program made the key meanwhile: use that one.
    }
    return std::unexpected("the key file keeps changing");
}

class KeyFileStorage final : public ProtectedStorage {
public:
    explicit KeyFileStorage(std::filesystem::path key_file)
        : m_key_file(std::move(key_file))
    { }

    std::expected<std::string, std::string> protect(std::string_view plain) override
    {
        if (!sodium_ready())
            return std::unexpected("the cryptography library cannot start");
        if (!m_key_file.is_absolute())
            return std::unexpected("there is no folder for the user's key");
        // The key's own folder is made private; folders above it are the user's business.
        auto const folder = m_key_file.parent_path();
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        ::mkdir(folder.c_str(), 0700);
        auto directory = open_key_folder(folder);
        if (!directory)
            return std::unexpected(directory.error().reason);
        KeyHolder holder;
        if (auto made = find_or_make_key(directory->get(), m_key_file.filename().string(), holder.key); !made)
            return std::unexpected(made.error());

        std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
        auto* out = reinterpret_cast<unsigned char*>(sealed.data());
        randombytes_buf(out, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<unsigned char const*>(plain.data()),
            plain.size(), out, holder.key.data());
        return sealed;
    }

    std::expected<std::string, OpenFailure> unprotect(std::string_view sealed) override
    {
        if (!sodium_ready())
            return std::unexpected(OpenFailure { "the cryptography library cannot start" });
        if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
            return std::unexpected(OpenFailure { "the sealed bytes are too short", true });
        auto directory = open_key_folder(m_key_file.parent_path());
        if (!directory)
            return std::unexpected(directory.error());
        KeyHolder holder;
        auto found = read_key(directory->get(), m_key_file.filename().string(), holder.key);
        if (!found)
            return std::unexpected(found.error());
        if (*found == Found::No)
            return std::unexpected(OpenFailure { "there is no key", true });

        auto const* in = reinterpret_cast<unsigned char const*>(sealed.data());
        std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                sealed.size() - crypto_secretbox_NONCEBYTES, in, holder.key.data())
            != 0)
            return std::unexpected(OpenFailure { "the sealed bytes do not open with this user's key", true });
        return plain;
    }

private:
    std::filesystem::path m_key_file;
};

} // namespace

std::string protection_failure_message(std::string_view reason)
{
    return "Vask couldn't keep the saved sign-in protected: " + std::string(reason) + ".";
}

std::shared_ptr<ProtectedStorage> key_file_protected_storage(std::filesystem::path key_file)
{
    return std::make_shared<KeyFileStorage>(std::move(key_file));
}

std::filesystem::path default_protection_key_file(Environment const& environment)
{
    auto folder = user_config_folder(environment);
    return folder ? *folder / "vask" / "protected-storage.key" : std::filesystem::path();
}

std::shared_ptr<ProtectedStorage> user_protected_storage()
{
    return key_file_protected_storage(default_protection_key_file());
}

} // namespace platform
