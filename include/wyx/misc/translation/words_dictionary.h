#pragma once

#include "wyx/misc/text/sstring.h"

#include <string>
#include <vector>

namespace KVMISC
{

/// The names of the game's data sheets in one language, gathered from the sheets "KIND_words_LANGUAGE.txt".
class CWordsDictionary
{
public:
    CWordsDictionary();
    CWordsDictionary(const CWordsDictionary &) = delete;
    CWordsDictionary &operator=(const CWordsDictionary &) = delete;
    ~CWordsDictionary();

    /// Adds the sheets that the configuration selects. False, with warnings, when the dictionary is still empty.
    bool init(const std::string &configFileName);

    /// Appends "key: word" for each key that holds `text`, then for each word that does, ignoring ASCII case.
    /// A leading '^' and a final '$' tie the text to the start and to the end.
    void search(const std::string &text, std::vector<std::string> &results) const;

    /// Appends the words of the keys that equal `key`, ignoring ASCII case.
    void wordsForKey(const std::string &key, std::vector<std::string> &words) const;

    static std::string keyOfResult(const std::string &result);

    /// The paths of the selected sheets, including those that gave no words.
    const std::vector<std::string> &fileList() const { return _LoadedFileList; }

    /// Whether the words are UTF-8. Otherwise they are Latin-1, as the keys always are.
    bool isUtf8() const { return _Utf8; }

private:
    void loadSheet(const std::string &path, const std::string &keyLabel, const std::string &wordTitle);

    std::vector<CSString> _KeyList;
    std::vector<CSString> _WordList;
    std::vector<std::string> _LoadedFileList;
    bool _Utf8 = false;
};

} // namespace KVMISC
