#pragma once
// A private folder under the system's temporary folder for one test, removed with
// everything in it afterwards, and the small file functions the tests of the Linux layer share.
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tree_test {

class TempFolder {
public:
    TempFolder() {
        char* made = g_dir_make_tmp("tree-test-XXXXXX", nullptr);
        if (!made) throw std::runtime_error("no temporary folder");
        path_ = made;
        g_free(made);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tree_test
