// A second process on one settings file: "defaults_peer <settings file>". Reads the file, prints
// "ready", then follows one command a line from its input and prints "done" after each:
// "set <key> <integer>" or "remove <key>". Ends at the end of its input.
#include "platform/UserDefaults.h"

#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    varnel::UserDefaults defaults(QString::fromLocal8Bit(argv[1]));
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, key;
        words >> command >> key;
        if (command == "set") {
            long long value = 0;
            words >> value;
            defaults.setInteger(QString::fromStdString(key), value);
        } else if (command == "remove") {
            defaults.remove(QString::fromStdString(key));
        } else {
            return 2;
        }
        std::cout << "done" << std::endl;
    }
    return defaults.lastError().isEmpty() ? 0 : 1;
}
