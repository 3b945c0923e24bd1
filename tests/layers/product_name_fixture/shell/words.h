// A shell header that names the program: the product-name check must fail on it.
inline constexpr const char* kSentence = "KESTROVANE does this";
