// A fresh, empty folder for one test case, made the process's temp folder
// (TMP and TEMP) while the case runs and removed with its contents after it.
#pragma once

#include <string>
#include <vector>

class TestFolder {
  public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The folder without a trailing backslash.
    const std::string& path() const { return folder; }
    std::string file(const std::string& name) const { return folder + "\\" + name; }
    // Creates a file of that name holding the text.
    void create(const std::string& name, const std::string& text = "x") const;
    bool exists(const std::string& name) const;
    // The names of the files in the folder, sorted.
    std::vector<std::string> files() const;

  private:
    std::string folder;
    std::string savedTmp, savedTemp;
};
