#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Asks a yes-or-no question on the terminal ("Update? [y/N] ") and waits for
// the answer as the message thread sees it arrive, so that a removal or
// Ctrl-C meanwhile is not held up: giveUp() ends the wait without an answer.
// True only for y, Y, yes or Yes.
bool askYes (const std::string& question, std::FILE* to, const std::function<bool()>& giveUp);
