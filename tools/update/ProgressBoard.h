#pragma once

#include "Report.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// On a terminal, the progress of several controllers at once: one line each,
// in port order (location, bar, percent, image and block, time left), drawn
// under what has been written and redrawn in place. Whatever else is written
// goes above it: hide() first, show() after.
class ProgressBoard
{
public:
    explicit ProgressBoard (std::FILE* out = stdout);

    void set (const Progress& p); // the controller's line, drawn now or at the next redraw
    void remove (const std::string& location);
    void hide(); // erases the lines drawn
    void show(); // draws them again

private:
    struct Row
    {
        std::string location, text;
    };
    void redrawSoon();

    std::FILE* m_out;
    std::vector<Row> m_rows;
    int m_drawn = 0; // lines on the screen now
    std::chrono::steady_clock::time_point m_lastDraw;
};
