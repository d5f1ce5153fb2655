#pragma once

#include <string>

// The command's terminal and standard streams, as each platform provides them
// (linux/Terminal.cpp, windows/Terminal.cpp).
namespace terminal
{
// First thing the command does: a standard stream it was started without
// must not become one of the files it opens later.
void guardStandardStreams();

// A reader of the output that goes away (a pipe's other end, a dropped SSH
// connection) must not end the program in the middle of a transfer: what
// cannot be written is lost, the update goes on.
void outliveOutputReader();

bool inputIsTerminal();

// What the command says when its terminal goes during an update, which it
// then carries on with as long as the system lets it.
const char* goneTerminalWarning();

// A terminal that shows the progress bar: it understands the carriage return
// and the clear-to-end-of-line sequence.
bool outputIsTerminal();

// The output terminal's width in characters now (it may change between two
// calls), 0 when it is not known.
int outputColumns();
}

// One line typed on standard input ("Update? [y/N]"), taken as the message
// thread sees it arrive: ask() keeps dispatching, so that a removal or Ctrl-C
// meanwhile is not held up. Lines typed before the question wait for it, as
// in a terminal. One at a time, on the message thread.
class TypedLine
{
public:
    TypedLine();
    ~TypedLine();

    TypedLine (const TypedLine&) = delete;
    TypedLine& operator= (const TypedLine&) = delete;

    // True once a whole line, or the end of the input, has come.
    bool arrived();

    // The line, without its end.
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
    bool m_arrived = false;
};
