fn main() {
    let mut spaces = "   ";
    spaces = spaces.len();
}
