#pragma once

#include <string>
#include <vector>

// A command's arguments as UTF-8 text, which is what the rest of the program
// takes every path and name for (linux/Utf8Arguments.cpp,
// windows/Utf8Arguments.cpp). Linux hands them over in UTF-8 already. Windows
// hands a console program its arguments in the ANSI code page, which has no
// letters for most of the world's folder names (a user folder in Cyrillic
// or Chinese under an English Windows): they are read again from the wide
// command line. While such a program runs, its console also shows its UTF-8
// output as text.
//
//   Utf8Arguments args (argc, argv);
//   argc = args.count();
//   argv = args.values();
class Utf8Arguments
{
public:
    Utf8Arguments (int argc, char** argv);

    Utf8Arguments (const Utf8Arguments&) = delete;
    Utf8Arguments& operator= (const Utf8Arguments&) = delete;

    int count() const { return int (m_text.size()); }
    char** values() { return m_values.data(); }

private:
    void pointAtText()
    {
        for (auto& text : m_text)
            m_values.push_back (text.data());
        m_values.push_back (nullptr);
    }

    std::vector<std::string> m_text;
    std::vector<char*> m_values; // into m_text, ended by a null as argv is
};
