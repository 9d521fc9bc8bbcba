// The handles through which completion runs: the executor of a terminal's host commands and the service's request
// entry. Only declarations, so the runtime and the view can name them without the JSON layer.
#pragma once

#include "base/channel.h"

#include <functional>
#include <memory>

namespace vh::term_ui {

struct AutocompleteContext;
struct AutocompleteRequest;
struct TerminalAutocompleteExecRequest;
struct TerminalAutocompleteExecResponse;
struct TerminalAutocompleteResponse;

// Runs one command for the sidecar and hands back the receiving end at once; the answer comes later.
using AutocompleteExecutor =
    std::shared_ptr<const std::function<Receiver<TerminalAutocompleteExecResponse>(TerminalAutocompleteExecRequest)>>;

// Takes one request and hands back the receiving end of its single answer.
using AutocompleteHandler =
    std::shared_ptr<const std::function<Receiver<TerminalAutocompleteResponse>(AutocompleteRequest)>>;

} // namespace vh::term_ui
