// Writes the report page for a JSON document of one's own making, as
// --html writes it for the tool's own document:
//   html_page_writer DOCUMENT.json TITLE PAGE.html
// The browser test uses it for titles that no file name can hold
// ("</script>" has a slash), and to join per-session profiles of the tool's
// own runs while a per-session run writes no sides.
#include "html_output.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: html_page_writer DOCUMENT.json TITLE PAGE.html\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream json;
  json << in.rdbuf();
  if (!in) {
    std::cerr << "html_page_writer: cannot read " << argv[1] << "\n";
    return 3;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << volprofile::cli::RenderHtml(json.str(), argv[2]);
  out.close();
  if (!out) {
    std::cerr << "html_page_writer: cannot write " << argv[3] << "\n";
    return 6;
  }
  return 0;
}
