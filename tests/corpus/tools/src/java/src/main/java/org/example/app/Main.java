package org.example.app;

import java.util.ArrayList;
import java.util.List;

public class Main {
    static int parse(String text) {
        return Integer.parseInt(text);
    }

    static String pick(List<String> names, int index) {
        return names.get(index);
    }

    public static void main(String[] args) {
        try {
            System.out.println(parse("12x"));
        } catch (NumberFormatException e) {
            e.printStackTrace();
        }
        List<String> names = new ArrayList<>();
        names.add("a");
        System.out.println(pick(names, 3));
    }
}
