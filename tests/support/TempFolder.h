#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quorvale::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvale-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Valid() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string Path(const std::string& name) const { return name.empty() ? path_ : path_ + "/" + name; }
    std::string operator/(const std::string& name) const { return Path(name); }

    // Writes `bytes` as the file `name` and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    void Touch(const std::string& name) const { Write(name, "x"); }

    // Makes folders inside this one, one within the other, down to a folder
    // whose path is `length` bytes long (names of up to 200 bytes), and
    // returns that path: for paths near the system's limit.
    std::string NestedFolderOfLength(std::size_t length) const {
        std::string folder = path_;
        while (folder.size() < length) {
            // Each step adds "/" and a name; it never leaves one byte over,
            // which a name could not take.
            const std::size_t remaining = length - folder.size();
            std::size_t letters = std::min<std::size_t>(200, remaining - 1);
            if (remaining - 1 - letters == 1) --letters;
            folder += '/';
            folder.append(letters, 'd');
            std::filesystem::create_directory(folder);
        }
        return folder;
    }

    // The names of every entry (hidden ones too), sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

}  // namespace quorvale::testing
