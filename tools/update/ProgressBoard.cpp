#include "ProgressBoard.h"

#include "Terminal.h"

#include "hid/HidLocation.h"

#include <algorithm>

namespace
{
constexpr int kBarWidth = 20;
constexpr auto kRedrawEvery = std::chrono::milliseconds (100);

std::string rowText (const Progress& p)
{
    const int filled = std::clamp ((int) (p.fraction * kBarWidth), 0, kBarWidth);
    char text[160];
    std::snprintf (text, sizeof text, "%-10s [%s%s] %3d%%  image %d  block %d/%d  %s left", p.location.c_str(),
                   std::string ((size_t) filled, '#').c_str(), std::string ((size_t) (kBarWidth - filled), '-').c_str(),
                   (int) (p.fraction * 100.0), p.image, p.block, p.blocks, durationText (p.secondsLeft).c_str());
    return text;
}
} // namespace

ProgressBoard::ProgressBoard (std::FILE* out) : m_out (out) {}

void ProgressBoard::set (const Progress& p)
{
    auto at = std::find_if (m_rows.begin(), m_rows.end(), [&p] (const Row& r) { return r.location == p.location; });
    if (at == m_rows.end())
    {
        at = std::find_if (m_rows.begin(), m_rows.end(),
                           [&p] (const Row& r) { return hidLocationBefore (p.location, r.location); });
        at = m_rows.insert (at, { p.location, {} });
    }
    at->text = rowText (p);
    redrawSoon();
}

void ProgressBoard::remove (const std::string& location)
{
    hide();
    m_rows.erase (std::remove_if (m_rows.begin(), m_rows.end(), [&location] (const Row& r) { return r.location == location; }),
                  m_rows.end());
    show();
}

// Up to the board's first line, then everything below it cleared.
void ProgressBoard::hide()
{
    if (m_drawn > 0)
        std::fprintf (m_out, "\033[%dA\r\033[J", m_drawn);
    m_drawn = 0;
    std::fflush (m_out);
}

// Each line one row of the terminal, however wide it is now, so that hide()
// goes up exactly the rows drawn.
void ProgressBoard::show()
{
    const int columns = terminal::outputColumns();
    for (const Row& r : m_rows)
        std::fprintf (m_out, "%s\033[K\n", fitToColumns (r.text, columns).c_str());
    m_drawn = (int) m_rows.size();
    m_lastDraw = std::chrono::steady_clock::now();
    std::fflush (m_out);
}

// A terminal drawn over for every block of every controller would flicker:
// ten redraws a second at most.
void ProgressBoard::redrawSoon()
{
    if (std::chrono::steady_clock::now() - m_lastDraw < kRedrawEvery && m_drawn == (int) m_rows.size())
        return;
    hide();
    show();
}
