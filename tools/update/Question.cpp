/*
 * Prints the question, then pumps messages until a typed line arrives or giveUp() is true; a wait
 * given up ends the question's line with a newline.
 */
#include "Question.h"

#include "Terminal.h"

#include "engine/MessagePump.h"

bool askYes (const std::string& question, std::FILE* to, const std::function<bool()>& giveUp)
{
    std::fputs (question.c_str(), to);
    std::fflush (to);
    TypedLine typed;
    bool answered = false;
    pumpUntil ([&] { return (answered = typed.arrived()) || giveUp(); }, 24 * 3600 * 1000);
    if (! answered)
        std::fputc ('\n', to);
    const std::string& line = typed.text();
    // An empty or any other line counts as no.
    return answered && (line == "y" || line == "Y" || line == "yes" || line == "Yes");
}
