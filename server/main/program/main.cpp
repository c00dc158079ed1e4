// orvane-cloud: the loopback server that stands in for the remote services (CloudProgram.h).

#include <iostream>
#include <string>
#include <vector>

#include "server/main/CloudProgram.h"

int main(int argc, char** argv) {
    return orvc::CloudProgram::run(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                   std::cerr);
}
