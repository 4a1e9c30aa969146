#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace kestro {

class CredentialStore;

// The operator's commands on the punches kept in this kiosk's data folder:
//   --punches              lists them: capture time, state, reason
//   --resend-unconfirmed   sends the unconfirmed ones once more
//   --discard-unconfirmed  deletes the unconfirmed ones
// Each works beside a running kiosk, whose outbox sees the change at its
// next look, or on a stopped one (holding the folder's lock meanwhile, so no
// kiosk starts in the middle), and says what it did on `out`. None when
// `option` is none of them; else the exit status.
std::optional<int> run_punch_command(const std::string& option, std::ostream& out);
// The same on the data folder `data_directory`, whose session's credentials
// (and the punches' key) are in `store`.
std::optional<int> run_punch_command(const std::string& option, std::ostream& out,
                                     const std::string& data_directory,
                                     std::shared_ptr<CredentialStore> store);

}  // namespace kestro
