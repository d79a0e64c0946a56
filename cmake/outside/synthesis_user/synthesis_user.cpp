// Normalises an English sentence for speech synthesis: Vocalith's front end over Lexwright.
#include <iostream>

#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"

int main() {
  std::cout << vocalith::EnglishTextNormalizer::normalize("There were 12 cats") << "\n";
}
