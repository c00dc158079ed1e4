// A fixed piece of template-heavy C++ that scripts/build-budget compiles to
// measure how fast the machine compiles, so that build times taken on
// different machines can be compared. Never part of the build; don't change
// it, or the recorded figures no longer compare.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>
#include <sstream>
template <int N>
struct Node {
    std::map<std::string, std::vector<std::shared_ptr<Node<N - 1>>>> children;
    std::function<int(const std::string&)> score = [](const std::string& s) {
        return int(s.size()) * N;
    };
    int total() const {
        int t = 0;
        for (const auto& [k, v] : children)
            for (const auto& c : v)
                t += c->total() + score(k);
        return t;
    }
};
template <>
struct Node<0> {
    int total() const { return 1; }
};
int main() {
    Node<12> n;
    std::regex r("[a-z]+([0-9]*)");
    std::unordered_map<std::string, std::variant<int, double, std::string>> m;
    std::ostringstream out;
    out << n.total() << std::regex_match("abc12", r) << m.size();
    return int(out.str().size());
}
