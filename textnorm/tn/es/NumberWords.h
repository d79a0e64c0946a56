#pragma once
// The Spanish number words, lower-case ASCII without accents; every Spanish written-to-spoken rule
// speaks its numbers through them.

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::tn::es {

// 0 to 29.
inline constexpr std::array<std::string_view, 30> ONES{
    "cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve",
    "diez", "once", "doce", "trece", "catorce", "quince", "dieciseis", "diecisiete", "dieciocho", "diecinueve",
    "veinte", "veintiuno", "veintidos", "veintitres", "veinticuatro", "veinticinco", "veintiseis", "veintisiete",
    "veintiocho", "veintinueve"};

// 30 to 90.
inline constexpr std::array<std::string_view, 7> TENS{
    "treinta", "cuarenta", "cincuenta", "sesenta", "setenta", "ochenta", "noventa"};

// 100 to 900; an exact hundred is "cien".
inline constexpr std::array<std::string_view, 9> HUNDREDS{
    "ciento", "doscientos", "trescientos", "cuatrocientos", "quinientos", "seiscientos", "setecientos",
    "ochocientos", "novecientos"};

struct Scale {
    std::string_view singular;
    std::uint64_t value;
    std::string_view plural;
};

// The long scale, largest first.
inline constexpr std::array<Scale, 3> SCALES{{
    {"billon", 1000000000000ULL, "billones"},
    {"millon", 1000000ULL, "millones"},
    {"mil", 1000ULL, "mil"},
}};

// The words of 0 to 999; the empty text for 0.
std::string below_thousand(std::uint32_t value);

// Cardinal words for the whole signed 64-bit range: a count of a thousand millions or more, or of
// a thousand billions or more, is read with these same words ("mil millones", "mil billones").
std::string number_to_words(std::int64_t n);

// The digit word of every ASCII digit of the text, joined by single blanks.
std::string spell_digits(std::string_view text);

// The digit word of every ASCII digit of the text, in order; other characters are skipped.
std::vector<std::string_view> digit_words(std::string_view text);

// Cardinal words as they stand before a masculine noun: a final "uno" is "un" ("veintiun euros",
// "ciento un metros"), while "uno coma cinco" keeps it.
std::string shorten_before_noun(std::string words);

// Cardinal words as they stand before a feminine noun: a final "uno" is "una" and the hundreds
// after the last "millon" are feminine ("veintiuna personas", "doscientas mil casas").
std::string feminine_before_noun(std::string words);

// Common nouns counted after a number, singular and plural, as written. A noun missing from both
// lists is not known as one: the number before it keeps its plain reading.
inline constexpr std::array<std::string_view, 78> FEMININE_NOUNS{
    "persona", "personas", "casa", "casas", "hora", "horas", "semana", "semanas", "vez", "veces",
    "p\u00E1gina", "p\u00E1ginas", "mujer", "mujeres", "ni\u00F1a", "ni\u00F1as", "cosa", "cosas", "palabra",
    "palabras", "noche", "noches", "calle", "calles", "ciudad", "ciudades", "empresa", "empresas", "botella",
    "botellas", "cerveza", "cervezas", "clase", "clases", "mesa", "mesas", "pregunta", "preguntas", "hija",
    "hijas", "hermana", "hermanas", "amiga", "amigas", "parte", "partes", "opci\u00F3n", "opciones",
    "habitaci\u00F3n", "habitaciones", "canci\u00F3n", "canciones", "libra", "libras", "milla", "millas",
    "tonelada", "toneladas", "pulgada", "pulgadas", "onza", "onzas", "entrada", "entradas", "carta", "cartas",
    "manzana", "manzanas", "caja", "cajas", "vivienda", "viviendas", "escuela", "escuelas", "l\u00EDnea",
    "l\u00EDneas", "tienda", "tiendas"};
inline constexpr std::array<std::string_view, 62> MASCULINE_NOUNS{
    "a\u00F1o", "a\u00F1os", "d\u00EDa", "d\u00EDas", "mes", "meses", "euro", "euros", "d\u00F3lar",
    "d\u00F3lares", "peso", "pesos", "hombre", "hombres", "ni\u00F1o", "ni\u00F1os", "libro", "libros",
    "coche", "coches", "perro", "perros", "gato", "gatos", "minuto", "minutos", "segundo", "segundos", "kilo",
    "kilos", "metro", "metros", "grado", "grados", "punto", "puntos", "pa\u00EDs", "pa\u00EDses", "hijo",
    "hijos", "hermano", "hermanos", "amigo", "amigos", "alumno", "alumnos", "siglo", "siglos", "cap\u00EDtulo",
    "cap\u00EDtulos", "jugador", "jugadores", "equipo", "equipos", "litro", "litros", "lugar", "lugares",
    "caso", "casos", "estudiante", "estudiantes"};

// Whether `noun` is one of FEMININE_NOUNS, or one of MASCULINE_NOUNS; nothing for any other word.
// Only the first letter may be a capital.
std::optional<bool> noun_is_feminine(std::string_view noun);

// The words of a number as they stand before a noun of that gender.
std::string before_noun(std::string words, bool feminine);

}  // namespace lexwright::tn::es
