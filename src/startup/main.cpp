#include "startup/player_main.h"

int main(int argc, char **argv) { return vistrola::PlayerMain(argc, argv); }
